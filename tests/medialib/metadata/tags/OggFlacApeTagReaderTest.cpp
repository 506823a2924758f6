/*
 * Checks the Ogg, FLAC and APE tag readers with files from ffmpeg and with small files assembled
 * in memory. Table entries carry a reader function, the file bytes and a check, so one loop serves
 * the three formats. The last two tests go through TagReader::ReadByExtension instead, to see what
 * happens when a reader finds nothing and when a file is still open for writing. The first of them
 * replaces entries in the shared reader table and has to put them back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagFormatHelpers.h"
#include "medialib/metadata/TagReader.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/metadata/tags/ApeTagReader.h"
#include "medialib/metadata/tags/FlacTagReader.h"
#include "medialib/metadata/tags/OggTagReader.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/FileHolder.h"

using namespace tag_test;

namespace {

using ReadFunction = int (*)(const std::wstring&, MediaInfo*, int*);

// This is the first Vorbis packet: type byte 1, the marker "vorbis", zeroed fields and a closing
// 1. The explicit count is needed because the zeros would end a plain literal.
const std::string kIdentification = "\x01vorbis" + std::string(23, '\0') + "\x01";

std::string OggFile(const std::vector<std::string>& comments)
{
    // Each header packet gets a page of its own, numbered from 0. The reader looks for the
    // comments in the second page, so the cases that must fail are built by hand with the comments
    // elsewhere.
    return OggPage(kIdentification, 0) + OggPage("\x03vorbis" + VorbisCommentBlock("vendor", comments) + "\x01", 1)
        + OggPage("\x05vorbis setup", 2);
}

// The first block is 34 zero bytes of stream information and the comment block carries the
// last-block flag. Blocks passed in "before" must not carry that flag, since the reader stops at
// the first block that does. The 0xFF bytes stand in for audio after the metadata.
std::string FlacWithComments(const std::vector<std::string>& comments, const std::string& before = {})
{
    return FlacFile(FlacBlock(0, false, std::string(34, '\0')) + before
                    + FlacBlock(4, true, VorbisCommentBlock("vendor", comments)))
        + std::string(64, '\xFF');
}

class OggFlacApeTagReaderTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return folder_.Path() + name; }

    // The file has no extension, so the function passed in alone decides how the bytes are read.
    // No case here may report busy.
    int ReadBytes(ReadFunction read, const std::string& bytes, MediaInfo& info)
    {
        WriteFile(File("file"), bytes);
        int busy = 0;
        const int found = read(Utf8ToWide(File("file")), &info, &busy);
        EXPECT_EQ(busy, 0);
        return found;
    }

    folder_test::TemporaryFolder folder_;
};

TEST_F(OggFlacApeTagReaderTest, ReadsFfmpegOggAndFlacFiles)
{
    // The text starts and ends with a space because it is joined directly between the codec
    // options and the output path.
    const std::string tags =
        " -metadata title='Song Title' -metadata artist='Queen / David Bowie' -metadata album='Hot Space'"
        " -metadata date=1982 -metadata genre=Rock -metadata track=3/12 -metadata description=Remastered ";
    const std::vector<std::tuple<std::string, std::string, ReadFunction>> files = {
        {"song.ogg", "-f lavfi -i sine=duration=0.5 -c:a libvorbis" + tags, OggTagReader::Read},
        {"song.flac", "-f lavfi -i sine=duration=0.5" + tags, FlacTagReader::Read},
    };
    for (const auto& [name, arguments, read] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(RunFfmpeg(arguments + File(name)));
        MediaInfo info;
        int busy = 0;
        EXPECT_EQ(read(Utf8ToWide(File(name)), &info, &busy), 1);
        EXPECT_EQ(info.title, L"Song Title");
        // The flag is 1 although this title comes from the tag, so its name must not be taken
        // literally.
        EXPECT_EQ(info.titleFromName, 1u);
        // The single artist value is split at the slash and the names come out sorted.
        EXPECT_EQ(info.artists, (std::vector<std::wstring>{L"David Bowie", L"Queen"}));
        EXPECT_EQ(info.album, L"Hot Space");
        EXPECT_EQ(info.date, L"1982-01-01");
        EXPECT_EQ(info.genre, L"Rock");
        EXPECT_EQ(info.originalTrackNumber, L"3");
        EXPECT_EQ(info.description, L"Remastered");
    }
}

TEST_F(OggFlacApeTagReaderTest, ReadsTagsByTheirRules)
{
    struct TagCase {
        const char* name;
        ReadFunction read;
        std::string bytes;
        int found;
        std::function<void(const MediaInfo&)> check;
    };
    // With its key this comment has 8 + 1100 = 1108 bytes. It must be skipped by its length so
    // that the genre after it is still found.
    const std::string longComment = "COMMENT=" + std::string(1100, 'x');
    // A track of zero empties the field, while a blank value leaves it as it was. In FLAC a
    // comment block behind the last-block flag is not seen. In Ogg the comments must start the
    // second page and the marker must match in case, unlike the keys. An APE item with flags 2 is
    // not taken as text, so "Binary" adds no artist. The APE item count is binding: with a count
    // of 1 the second item is not read, although its bytes are there.
    const std::vector<TagCase> cases = {
        {"keys in any case", OggTagReader::Read, OggFile({"title=Lower", "Album= Mixed ", "DATE=2001"}), 1,
         [](const MediaInfo& info) {
             EXPECT_EQ(info.title, L"Lower");
             EXPECT_EQ(info.album, L"Mixed");
             EXPECT_EQ(info.date, L"2001-01-01");
         }},
        {"a long comment is passed over", OggTagReader::Read, OggFile({longComment, "GENRE=Jazz"}), 1,
         [](const MediaInfo& info) { EXPECT_EQ(info.genre, L"Jazz"); }},
        {"track zero empties the track", FlacTagReader::Read, FlacWithComments({"TRACKNUMBER=0"}), 1,
         [](const MediaInfo& info) { EXPECT_EQ(info.originalTrackNumber, L""); }},
        {"empty values change nothing", FlacTagReader::Read, FlacWithComments({"TITLE=", "TRACKNUMBER= "}), 1,
         [](const MediaInfo& info) {
             EXPECT_EQ(info.title, L"kept");
             EXPECT_EQ(info.originalTrackNumber, L"9");
         }},
        {"comment block after a large picture", FlacTagReader::Read,
         FlacWithComments({"ARTIST=Band"}, FlacBlock(6, false, std::string(1024 * 1024, 'p'))), 1,
         [](const MediaInfo& info) { EXPECT_EQ(info.artists, std::vector<std::wstring>{L"Band"}); }},
        {"last block not a comment", FlacTagReader::Read,
         FlacFile(FlacBlock(0, false, std::string(34, '\0')) + FlacBlock(1, true, std::string(8, '\0'))
                  + FlacBlock(4, false, VorbisCommentBlock("v", {"TITLE=Hidden"}))),
         0, [](const MediaInfo& info) { EXPECT_EQ(info.title, L"kept"); }},
        {"comment header inside the first page", OggTagReader::Read,
         OggPage(kIdentification + "\x03vorbis" + VorbisCommentBlock("v", {"TITLE=Hidden"}), 0)
             + OggPage("\x05vorbis setup", 1),
         0, [](const MediaInfo& info) { EXPECT_EQ(info.title, L"kept"); }},
        {"comment packet without its marker", OggTagReader::Read,
         OggPage(kIdentification, 0) + OggPage("\x03VORBIS" + VorbisCommentBlock("v", {"TITLE=Hidden"}), 1), 0,
         [](const MediaInfo& info) { EXPECT_EQ(info.title, L"kept"); }},
        {"APE items", ApeTagReader::Read,
         AudioBytes()
             + ApeTagBytes(ApeItem("Year", "1999-07") + ApeItem("Artist", "Binary", 2) + ApeItem("TITLE", "Ape")
                               + ApeItem("Publisher", "Label") + ApeItem("Track", "5/9"),
                           5),
         1,
         [](const MediaInfo& info) {
             EXPECT_EQ(info.date, L"1999-07-01");
             EXPECT_TRUE(info.artists.empty());
             EXPECT_EQ(info.title, L"Ape");
             EXPECT_EQ(info.publisher, L"Label");
             EXPECT_EQ(info.originalTrackNumber, L"5");
         }},
        {"APE item count", ApeTagReader::Read, ApeTagBytes(ApeItem("Album", "One") + ApeItem("Genre", "Two"), 1), 1,
         [](const MediaInfo& info) {
             EXPECT_EQ(info.album, L"One");
             EXPECT_EQ(info.genre, L"");
         }},
        {"no APE footer", ApeTagReader::Read, AudioBytes(), 0, [](const MediaInfo&) {}},
    };
    for (const TagCase& test : cases) {
        SCOPED_TRACE(test.name);
        MediaInfo info;
        // The starting values let a case tell an untouched field from one that was emptied or
        // replaced.
        info.title = L"kept";
        info.originalTrackNumber = L"9";
        EXPECT_EQ(ReadBytes(test.read, test.bytes, info), test.found);
        test.check(info);
    }
}

// An ".ogg" whose comments cannot be found goes on to the other audio readers.
TEST_F(OggFlacApeTagReaderTest, UnreadOggGoesOnToTheOtherReaders)
{
    std::vector<std::string> calls;
    auto recorder = [&calls](const char* name) {
        return [&calls, name](const std::wstring&, MediaInfo*, int*) {
            calls.push_back(name);
            return 0;
        };
    };
    // Starting from the current table keeps the real Ogg reader in place, so it is the one that
    // fails to find the comments.
    TagReaderTable table = TagReader::Readers();
    table.id3 = recorder("id3");
    table.wma = recorder("wma");
    table.mp4 = recorder("mp4");
    TagReader::SetReaders(&table);
    const std::string path = File("song.ogg");
    // The comments share the first page with the identification packet, which the Ogg reader does
    // not accept.
    WriteFile(path, OggPage(kIdentification + "\x03vorbis" + VorbisCommentBlock("v", {"TITLE=Hidden"}), 0));
    MediaInfo info;
    // The result is 1 although no reader found a tag, because the title then falls back to the
    // file name without its extension.
    EXPECT_EQ(TagReader::ReadByExtension(Utf8ToWide(path), 0, 1, nullptr, &info, L""), 1);
    // The replacement is shared by later reads in this process and its recorders refer to a local
    // vector, so it must be undone before the test returns.
    TagReader::SetReaders(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"id3", "wma", "mp4"}));
    EXPECT_EQ(info.title, L"song");
}

TEST_F(OggFlacApeTagReaderTest, AFlacBeingWrittenIsBusy)
{
    const std::string path = File("song.flac");
    WriteFile(path, FlacWithComments({"TITLE=Done"}));
    // Both file times are set far into the past, so the file does not look freshly written. The
    // open writer is then the only difference between the two reads.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    {
        // The inner scope bounds the time during which the file is held open for writing.
        test_support::FileHolder writer(path, O_WRONLY);
        ASSERT_TRUE(writer.Started());
        MediaInfo info;
        EXPECT_EQ(TagReader::ReadByExtension(Utf8ToWide(path), 0, 1, nullptr, &info, L""), 0);
        // A busy file does not even get its name as a title, so the caller can try again later
        // with an untouched info.
        EXPECT_EQ(info.title, L"");
        // The writer must be gone before the second read, which uses the same bytes and now
        // succeeds.
        ASSERT_EQ(writer.Release(), 0);
    }
    MediaInfo info;
    EXPECT_EQ(TagReader::ReadByExtension(Utf8ToWide(path), 0, 1, nullptr, &info, L""), 1);
    EXPECT_EQ(info.title, L"Done");
}

} // namespace
