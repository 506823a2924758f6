/*
 * Checks the Windows Media reader and the recording reader built for ".dvr-ms" files. Real files
 * from ffmpeg show that common tags, duration and bitrate come through. ASF files assembled from
 * single objects then pin down the rules for choosing between attributes that compete or are
 * malformed. Most of these go through the fixture's ReadBytes, which writes the bytes, reads them
 * with a fresh WmaTagReader and closes it before the caller looks at the MediaInfo. The recording
 * tests use TagReader::ReadByExtension and DvrMsTagReader::Read on the same kind of file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagFormatHelpers.h"
#include "medialib/metadata/TagReader.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/metadata/tags/DvrMsTagReader.h"
#include "medialib/metadata/tags/WmaTagReader.h"
#include "platform/fs/IsolatedFolders.h"

using namespace tag_test;

namespace {

// Class identifiers in text form: 36 characters and the terminator make the 37 that ClassId
// demands. The cases below show which UPnP class each one leads to, alone or as primary and
// secondary class together.
constexpr char kAudioClass[] = "D1607DBC-E323-4BE2-86A1-48A42A28441E";
constexpr char kVideoClass[] = "DB9830BD-3AB3-4FAB-8A37-1A995F7FF74B";
constexpr char kMusicVideoClass[] = "E3E689E2-BA8C-4330-96DF-A0EEEFFA6876";
constexpr char kOtherAudioClass[] = "01CD0F29-DA4E-4157-897B-6275D50C4F11";

// ffprobe's duration of the file in seconds, or -1.
double ProbedDuration(const std::string& path)
{
    // The output format drops headings and keys, so a single number is left for fscanf to read.
    std::FILE* probe = ::popen(("ffprobe -v error -show_entries format=duration -of csv=p=0 " + path).c_str(), "r");
    if (!probe)
        return -1;
    double seconds = -1;
    // fscanf returns how many values it converted. Output that is no number, or no output at all,
    // therefore ends as -1, which the caller's ASSERT_GT rejects.
    if (std::fscanf(probe, "%lf", &seconds) != 1)
        seconds = -1;
    ::pclose(probe);
    return seconds;
}

// Builds a text attribute: type 0 with the value encoded by AsfString.
AsfAttribute Text(const wchar_t* name, const wchar_t* value)
{
    return AsfAttribute{name, 0, AsfString(value)};
}

// Builds an identifier attribute of type 6. Taking the array by reference with its exact length
// makes a string of another length fail to compile.
AsfAttribute ClassId(const wchar_t* name, const char (&guid)[37])
{
    return AsfAttribute{name, 6, AsfGuid(guid)};
}

class WmaTagReaderTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return folder_.Path() + name; }

    // The name matters when a picture is read, because the picture's path is derived from it. A
    // read that reports busy fails the test, whatever it returns.
    int ReadBytes(const std::string& bytes, MediaInfo& info, const std::string& name = "file.wma")
    {
        WriteFile(File(name), bytes);
        WmaTagReader reader;
        int busy = 0;
        const int found = reader.Read(Utf8ToWide(File(name)), &info, &busy);
        // The callers examine info only after this, so everything put into it, the picture stream
        // included, has to remain usable once the reader is closed.
        reader.Close();
        EXPECT_EQ(busy, 0);
        return found;
    }

    folder_test::TemporaryFolder folder_;
};

TEST_F(WmaTagReaderTest, ReadsFfmpegWindowsMediaFiles)
{
    // ffmpeg writes title and artist into the Content Description Object and the
    // album, genre and track as "WM/" descriptors; its "date" key is no Windows Media
    // attribute, so the year goes in by its own name.
    const std::string tags =
        " -metadata title='Song Title' -metadata artist='Queen / David Bowie' -metadata album='Hot Space'"
        " -metadata WM/Year=1982-04 -metadata genre=Rock -metadata track=3 ";
    // One file has sound only and the other has video as well; both must give the same tags.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"song.wma", "-f lavfi -i sine=duration=1.5 -c:a wmav2" + tags},
        {"clip.wmv",
         "-f lavfi -i testsrc=size=64x48:rate=10:duration=1.5 -f lavfi -i sine=duration=1.5"
         " -c:v wmv2 -c:a wmav2"
             + tags},
    };
    for (const auto& [name, arguments] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(RunFfmpeg(arguments + File(name)));
        MediaInfo info;
        WmaTagReader reader;
        int busy = 0;
        EXPECT_EQ(reader.Read(Utf8ToWide(File(name)), &info, &busy), 1);
        EXPECT_EQ(info.title, L"Song Title");
        EXPECT_EQ(info.titleFromName, 1u);
        EXPECT_EQ(info.artists, (std::vector<std::wstring>{L"David Bowie", L"Queen"}));
        EXPECT_EQ(info.album, L"Hot Space");
        // The year attribute may hold a month too, and the missing day is filled in as the first.
        EXPECT_EQ(info.date, L"1982-04-01");
        EXPECT_EQ(info.genre, L"Rock");
        EXPECT_EQ(info.originalTrackNumber, L"3");
        const double probed = ProbedDuration(File(name));
        // This stops the test when ffprobe gave no duration, before -1 could be compared with the
        // reader's value.
        ASSERT_GT(probed, 0);
        // Durations count units of 100 nanoseconds, ten million to the second, so 1.5 seconds is
        // about 15000000. A tenth of a second is allowed for padding by the encoder.
        EXPECT_NEAR(static_cast<double>(info.resource.duration) / 1e7, probed, 0.1);
        EXPECT_GT(info.resource.bitrate, 0u);
    }
}

TEST_F(WmaTagReaderTest, ReadsAttributesByTheirRules)
{
    // The two pictures differ in size, so the width alone tells which one was chosen: 8 for the
    // front, 4 for the back.
    const std::string front = Picture(8, 6, false);
    const std::string back = Picture(4, 4, false);
    const std::string fileProperties = AsfFileProperties(25000000, 1000, 128000);
    // Each case gives the objects to put into an ASF file and a check to run on the result.
    struct AttributeCase {
        const char* name;
        std::string objects;
        std::function<void(const MediaInfo&)> check;
    };
    // For the user rating, the one in the content description wins over the shared rating, and the
    // provider rating comes last. A track number stored as a number is ignored; only text such as
    // "07/12" is used, giving "7". A video class becomes a music video only with the matching
    // secondary class, and an unknown primary class leaves the field alone. A front cover that
    // cannot be converted ends the search, even if a usable picture follows it.
    const std::vector<AttributeCase> cases = {
        {"shared rating without a rating", AsfExtendedContentDescription({Text(L"WM/SharedUserRating", L"75")}),
         [](const MediaInfo& info) { EXPECT_EQ(info.userRating, L"75"); }},
        {"rating before the shared one",
         AsfContentDescription(L"", L"", L"50")
             + AsfExtendedContentDescription({Text(L"WM/SharedUserRating", L"75"), Text(L"WM/ProviderRating", L"20")}),
         [](const MediaInfo& info) { EXPECT_EQ(info.userRating, L"50"); }},
        {"provider rating last", AsfExtendedContentDescription({Text(L"WM/ProviderRating", L"20")}),
         [](const MediaInfo& info) { EXPECT_EQ(info.userRating, L"20"); }},
        {"two authors", AsfContentDescription(L"", L"A, B") + AsfExtendedContentDescription({Text(L"Author", L"C")}),
         [](const MediaInfo& info) {
             // Authors from the content description and from the extended attributes are merged,
             // and the first source is also split at its comma.
             EXPECT_EQ(info.artists, (std::vector<std::wstring>{L"A", L"B", L"C"}));
         }},
        {"album artist and author",
         AsfExtendedContentDescription({Text(L"Author", L"b"), Text(L"WM/AlbumArtist", L" B "), Text(L"Author", L"A")}),
         [](const MediaInfo& info) {
             // The names are trimmed and compared without regard to case, so "b" and " B " become
             // one entry, and it is the spelling "B" that remains.
             EXPECT_EQ(info.artists, (std::vector<std::wstring>{L"A", L"B"}));
         }},
        {"numeric track number", AsfExtendedContentDescription({AsfAttribute{L"WM/TrackNumber", 3, LittleEndian32(5)}}),
         [](const MediaInfo& info) { EXPECT_EQ(info.originalTrackNumber, L"kept"); }},
        {"track number text", AsfExtendedContentDescription({Text(L"WM/TrackNumber", L"07/12")}),
         [](const MediaInfo& info) { EXPECT_EQ(info.originalTrackNumber, L"7"); }},
        {"trimmed texts",
         AsfContentDescription(L" Title\t", L"")
             + AsfExtendedContentDescription({Text(L"WM/Publisher", L" Label "), Text(L"WM/ParentalRating", L"PG "),
                                              Text(L"WM/Director", L"D1 / D2")}),
         [](const MediaInfo& info) {
             EXPECT_EQ(info.title, L"Title");
             EXPECT_EQ(info.publisher, L"Label");
             EXPECT_EQ(info.rating, L"PG");
             EXPECT_EQ(info.directors, (std::vector<std::wstring>{L"D1", L"D2"}));
         }},
        {"absent attributes", AsfExtendedContentDescription({}),
         [](const MediaInfo& info) {
             // An empty attribute list still makes a readable file. Fields without an attribute
             // keep what the caller put in, and titleFromName stays 0 because no title was found.
             EXPECT_EQ(info.title, L"");
             EXPECT_EQ(info.titleFromName, 0u);
             EXPECT_EQ(info.originalTrackNumber, L"kept");
             EXPECT_EQ(info.upnpClass, L"kept");
             EXPECT_EQ(info.resource.duration, 0);
             EXPECT_EQ(info.resource.bitrate, 0u);
         }},
        {"music track class", AsfExtendedContentDescription({ClassId(L"WM/MediaClassPrimaryID", kAudioClass)}),
         [](const MediaInfo& info) { EXPECT_EQ(info.upnpClass, L"object.item.audioItem.musicTrack"); }},
        {"music video class",
         AsfExtendedContentDescription(
             {ClassId(L"WM/MediaClassPrimaryID", kVideoClass), ClassId(L"WM/MediaClassSecondaryID", kMusicVideoClass)}),
         [](const MediaInfo& info) { EXPECT_EQ(info.upnpClass, L"object.item.videoItem.musicVideoClip"); }},
        {"video with another secondary class",
         AsfExtendedContentDescription(
             {ClassId(L"WM/MediaClassPrimaryID", kVideoClass), ClassId(L"WM/MediaClassSecondaryID", kAudioClass)}),
         [](const MediaInfo& info) { EXPECT_EQ(info.upnpClass, L"object.item.videoItem"); }},
        {"audio item class", AsfExtendedContentDescription({ClassId(L"WM/MediaClassPrimaryID", kOtherAudioClass)}),
         [](const MediaInfo& info) { EXPECT_EQ(info.upnpClass, L"object.item.audioItem"); }},
        {"unknown class", AsfExtendedContentDescription({ClassId(L"WM/MediaClassPrimaryID", kMusicVideoClass)}),
         [](const MediaInfo& info) { EXPECT_EQ(info.upnpClass, L"kept"); }},
        {"back cover before the front cover",
         AsfExtendedContentDescription({AsfAttribute{L"WM/Picture", 1, AsfPicture(4, back)},
                                        AsfAttribute{L"WM/Picture", 1, AsfPicture(3, front)}}),
         [](const MediaInfo& info) {
             // The back cover comes first in the file, yet the size is that of the front cover, so
             // position does not decide.
             EXPECT_EQ(info.artResource.width, 8u);
             EXPECT_EQ(info.artResource.height, 6u);
             EXPECT_EQ(info.artResource.kind, 5u);
             EXPECT_EQ(info.artResource.mimeType, L"image/jpeg");
         }},
        {"front cover that does not convert ends the search",
         AsfExtendedContentDescription({AsfAttribute{L"WM/Picture", 1, AsfPicture(3, "not a picture")},
                                        AsfAttribute{L"WM/Picture", 1, AsfPicture(0, front)}}),
         [](const MediaInfo& info) { EXPECT_FALSE(info.artResource.pictureStream); }},
        {"picture in the metadata library",
         AsfMetadataLibrary({AsfAttribute{L"WM/Picture", 1, AsfPicture(3, back), 1},
                             AsfAttribute{L"WM/Picture", 1, AsfPicture(0, front)}}),
         [](const MediaInfo& info) { EXPECT_EQ(info.artResource.width, 8u); }},
        {"CD identifier", AsfExtendedContentDescription({AsfAttribute{L"WM/MCDI", 1, std::string("\x01\x0A\xFF", 3)}}),
         [](const MediaInfo& info) { EXPECT_EQ(info.toc, L"01-0A-FF"); }},
        {"duration less preroll and bitrate", fileProperties,
         [](const MediaInfo& info) {
             // The play time is in units of 100 nanoseconds but the preroll is in milliseconds, so
             // 1000 becomes 10000000 and 25000000 - 10000000 = 15000000. In the next case 5000000
             // is less than the preroll, and the result is held at 0 instead of going negative.
             EXPECT_EQ(info.resource.duration, 15000000);
             EXPECT_EQ(info.resource.bitrate, 128000u);
         }},
        {"preroll longer than the play", AsfFileProperties(5000000, 1000, 1),
         [](const MediaInfo& info) { EXPECT_EQ(info.resource.duration, 0); }},
    };
    for (const AttributeCase& test : cases) {
        SCOPED_TRACE(test.name);
        MediaInfo info;
        // These two fields start with a marker, so the cases can see whether a rule left them
        // untouched.
        info.originalTrackNumber = L"kept";
        info.upnpClass = L"kept";
        // Each of these inputs is a well-formed ASF file, so the result is 1 even where the check
        // expects the attribute to be ignored.
        EXPECT_EQ(ReadBytes(AsfFile(test.objects), info), 1);
        test.check(info);
    }

    MediaInfo picture;
    ReadBytes(AsfFile(AsfExtendedContentDescription({AsfAttribute{L"WM/Picture", 1, AsfPicture(3, front)}})), picture,
              "cover.wma");
    // A different file name shows that the picture path follows the media file, with ".jpg" in
    // place of its extension.
    EXPECT_EQ(picture.artResource.path, Utf8ToWide(File("cover.jpg")));
}

TEST_F(WmaTagReaderTest, OtherFilesAreNotRead)
{
    // The inputs are an empty file, the start of a WAVE file and an MP4. The length of 12 keeps
    // the four zero bytes that would otherwise cut the text after "RIFF".
    for (const std::string& bytes : {std::string(), std::string("RIFF\0\0\0\0WAVE", 12), Mp4File("")}) {
        MediaInfo info;
        info.title = L"kept";
        EXPECT_EQ(ReadBytes(bytes, info), 0);
        // A refused file must leave info as it was, so that another reader can still fill it.
        EXPECT_EQ(info.title, L"kept");
    }
    MediaInfo info;
    int busy = 0;
    WmaTagReader reader;
    EXPECT_EQ(reader.Read(Utf8ToWide(File("missing.wma")), &info, &busy), 0);
    EXPECT_EQ(busy, 0);
}

TEST_F(WmaTagReaderTest, ReadsRecordingAttributes)
{
    // This holds a subtitle and no title, so the cases can add the title separately. The space
    // after "Weather" must be gone from the result.
    const std::string broadcast = AsfExtendedContentDescription({
        Text(L"WM/SubTitle", L"Weather "),
        Text(L"WM/MediaOriginalBroadcastDateTime", L"2006-05-17T19:30:00Z"),
        Text(L"WM/Genre", L"News"),
        ClassId(L"WM/MediaClassPrimaryID", kVideoClass),
    });
    struct RecordingCase {
        const char* name;
        std::string objects;
        std::wstring title;
    };
    // With both parts present they are joined as "News : Weather". With only one of them, that
    // part stands alone and no separator is added.
    const std::vector<RecordingCase> cases = {
        {"title and subtitle", AsfContentDescription(L"News", L"") + broadcast + AsfFileProperties(30000000, 0, 64000),
         L"News : Weather"},
        {"subtitle alone", broadcast, L"Weather"},
        {"title alone", AsfContentDescription(L"News", L""), L"News"},
    };
    for (const RecordingCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = File("show.dvr-ms");
        WriteFile(path, AsfFile(test.objects));
        MediaInfo info;
        // Reading by extension shows that ".dvr-ms" reaches the recording reader, since the
        // subtitle is part of the title.
        EXPECT_EQ(TagReader::ReadByExtension(Utf8ToWide(path), 0, 2, nullptr, &info, L""), 1);
        EXPECT_EQ(info.title, test.title);
        EXPECT_EQ(info.titleFromName, 1u);
    }

    MediaInfo info;
    int busy = 0;
    const std::string path = File("show.dvr-ms");
    // The preroll is 0 here, so the whole play time of 30000000, three seconds, is expected as the
    // duration.
    WriteFile(path, AsfFile(AsfContentDescription(L"News", L"") + broadcast + AsfFileProperties(30000000, 0, 64000)));
    EXPECT_EQ(DvrMsTagReader::Read(Utf8ToWide(path), &info, &busy), 1);
    // The date is taken from the broadcast time, with the time of day cut off.
    EXPECT_EQ(info.date, L"2006-05-17");
    EXPECT_EQ(info.genre, L"News");
    // The video class without a secondary class gives the plain video item.
    EXPECT_EQ(info.upnpClass, L"object.item.videoItem");
    EXPECT_EQ(info.resource.duration, 30000000);
    EXPECT_EQ(info.resource.bitrate, 64000u);
    // A missing recording gives 0, just as a missing file does in the Windows Media reader.
    EXPECT_EQ(DvrMsTagReader::Read(Utf8ToWide(File("missing.dvr-ms")), &info, &busy), 0);
}

} // namespace
