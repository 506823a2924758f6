// Resolving a record's art: probe read-outs, DVD lookups, the library's album
// containers, grabbed video frames and picture measures.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/MediaFileTypes.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/metadata/AlbumArt.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ProbingHostHooks.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/FakeMediaHostHooks.h"
#include "support/MediaTools.h"

using art_test::Exists;

namespace {

// Runs AlbumArt::Resolve on records in a temporary tree, with fake hooks that supply the probe and
// lookup answers. The order of the members matters: config_ and data_ take their path from tree_,
// and installed_ takes the address of hooks_, so tree_ and hooks_ must be built before them and
// outlive them.
class AlbumArtResolveTest : public ::testing::Test {
protected:
    void SetUp() override { MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L""); }

    // The file is created on disk along with the record, so Resolve finds something at the path.
    // It is only a placeholder, so stream values and frames have to come from the hooks.
    MediaInfo Record(const std::string& relative, DWORD lookupFlags = 7)
    {
        MediaInfo info;
        info.resource.path = Utf8ToWide(tree_.MediaFile(relative));
        info.lookupFlags = lookupFlags;
        return info;
    }
    // Passes 0 as the second argument, noStat, so the file may be read. Tests that need the other
    // setting call AlbumArt::Resolve themselves.
    void Resolve(MediaInfo& info, int onlineLookups = 0, int videoPicture = 0)
    {
        AlbumArt::Resolve(&info, 0, 0, onlineLookups, videoPicture, tree_.ArtFolder());
    }

    art_test::ArtTree tree_;
    // The connectivity setting is read from hives of the test's own.
    folder_test::ScopedEnvironment config_{"LUMARO_CONFIG_DIR", tree_.Path()};
    folder_test::ScopedEnvironment data_{"LUMARO_DATA_DIR", tree_.Path()};
    test_support::FakeMediaHostHooks hooks_;
    test_support::ScopedMediaHostHooks installed_{&hooks_};
};

TEST_F(AlbumArtResolveTest, ProbeReadoutsAndTitle)
{
    // A reference into the hooks, so the values set here are still in place when the film is
    // probed further down; width and height are then added to them.
    test_support::ProbeReadouts& readouts = hooks_.probeReadouts;
    readouts.duration = 36000000000;
    readouts.bitRate = 320000;
    readouts.sampleRate = 44100;
    readouts.bitsPerSample = 16;
    readouts.channels = 2;
    readouts.title = L"Probe title";
    MediaInfo named = Record("song.mp3");
    named.title = L"Tag title";
    named.titleFromName = 1;
    Resolve(named);
    // This record keeps its title although the probe offers one. The film below, whose title
    // equals its file name without the suffix, takes the probe's title instead.
    EXPECT_EQ(named.title, L"Tag title");
    // Durations count units of 100 ns, 10,000,000 to the second, so this value is 3600 seconds or
    // one hour.
    EXPECT_EQ(named.resource.duration, 36000000000);
    EXPECT_EQ(named.resource.bitrate, 320000u);
    EXPECT_EQ(named.resource.sampleFrequency, 44100u);
    EXPECT_EQ(named.resource.bitsPerSample, 16u);
    EXPECT_EQ(named.resource.audioChannels, 2u);
    // No size was set on the probe's values; this is the length of the placeholder file.
    EXPECT_EQ(named.resource.size, 10u);
    // The hooks note the audio flag of each probe: 1 for the MP3 here, then 0 for the film.
    EXPECT_EQ(hooks_.probedAudioFlags, std::vector<int>{1});

    hooks_.probeReadouts.width = 640;
    hooks_.probeReadouts.height = 360;
    MediaInfo film = Record("film.mkv");
    film.title = L"film";
    Resolve(film);
    EXPECT_EQ(film.title, L"Probe title");
    EXPECT_EQ(film.resource.width, 640u);
    EXPECT_EQ(film.resource.height, 360u);
    EXPECT_EQ(hooks_.probedAudioFlags, (std::vector<int>{1, 0}));

    // Resolved once: a second call asks nothing.
    Resolve(film);
    EXPECT_EQ(hooks_.probedPaths.size(), 2u);
    // No probing when the record says so, nor for a network URL.
    MediaInfo quiet = Record("quiet.mp3");
    quiet.probeMedia = 0;
    Resolve(quiet);
    MediaInfo stream;
    stream.resource.path = L"http://radio.invalid/stream.mp3";
    // Calls Resolve directly because the URL names no file on disk, so noStat is 1.
    AlbumArt::Resolve(&stream, 1, 0, 0, 0, tree_.ArtFolder());
    EXPECT_EQ(hooks_.probedPaths.size(), 2u);
    EXPECT_EQ(hooks_.closedProbes, 2) << "each probe goes back to the hooks once";
}

// The scanner's hooks probe the real file: a 2 s stereo MP3 and a 320 x 240 video.
TEST_F(AlbumArtResolveTest, TheProbingHooksFillTheResourceOfRealFiles)
{
    ProbingHostHooks probing;
    // These hooks take the place of the fixture's fake ones. Since installed is declared after
    // probing, it is destroyed first and its pointer stays valid for as long as it is in use.
    test_support::ScopedMediaHostHooks installed(&probing);
    // Record() writes a placeholder file, which ffmpeg then replaces.
    MediaInfo audio = Record("real.mp3");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=duration=2:sample_rate=44100 -ac 2 -c:a libmp3lame -b:a 128k "
                                        + WideToUtf8(audio.resource.path)));
    MediaInfo video = Record("real.mp4");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=size=320x240:rate=10:duration=1 -f lavfi -i "
                                        "sine=duration=1 -c:v libx264 -c:a aac -shortest "
                                        + WideToUtf8(video.resource.path)));

    Resolve(audio);
    // Two seconds are 2 * 10,000,000 units. The margin of 0.15 s is there because MP3 audio is
    // stored in whole frames, so the length is not exactly that of the source tone.
    EXPECT_NEAR(static_cast<double>(audio.resource.duration), 2.0e7, 0.15e7);
    EXPECT_NEAR(static_cast<double>(audio.resource.bitrate), 128000.0, 8000.0);
    EXPECT_EQ(audio.resource.sampleFrequency, 44100u);
    EXPECT_EQ(audio.resource.audioChannels, 2u);
    // An MP3 without a picture track leaves the video measures at zero.
    EXPECT_EQ(audio.resource.width, 0u);

    Resolve(video);
    EXPECT_NEAR(static_cast<double>(video.resource.duration), 1.0e7, 0.2e7);
    EXPECT_EQ(video.resource.width, 320u);
    EXPECT_EQ(video.resource.height, 240u);
    // The rate depends on how well the encoder compresses the test pattern, so the check asks for
    // any value above zero.
    EXPECT_GT(video.resource.bitrate, 0u);
}

TEST_F(AlbumArtResolveTest, AFailedProbeLeavesTheTagValuesAndTheRestGoesOn)
{
    // Both failure codes must have the same effect. The art lookup and videoPicture are on, so the
    // failed probe is the one thing that keeps the frame away.
    for (HRESULT failure : {E_NOTIMPL, E_FAIL}) {
        hooks_.probeResult = failure;
        MediaInfo film = Record("film.mkv", kLookupArt);
        film.title = L"Tag title";
        film.resource.duration = 123;
        Resolve(film, 0, 1);
        EXPECT_EQ(film.title, L"Tag title");
        EXPECT_EQ(film.resource.duration, 123);
        EXPECT_TRUE(film.artResource.path.empty()) << "no probe, no frame";
    }
    hooks_.probeResult = S_OK;
    // Starts from a new record, because one that has been resolved is not resolved a second time.
    MediaInfo film = Record("film.mkv", kLookupArt);
    Resolve(film, 0, 1);
    // The frame is stored beside the film under the film's name, with .jpg in place of .mkv.
    EXPECT_EQ(film.artResource.path, Utf8ToWide(tree_.Media("film.jpg")));
    EXPECT_TRUE(Exists(tree_.Media("film.jpg")));
    // The film is a placeholder without any video, so this width belongs to the picture that the
    // fake hooks deliver.
    EXPECT_EQ(film.artResource.width, 32u);
    EXPECT_EQ(film.artResource.kind, 5u);
    EXPECT_EQ(film.artResource.mimeType, L"image/jpeg");
    EXPECT_TRUE(film.artResource.resolved);
    EXPECT_TRUE(film.artResource.pictureStream);

    // Without videoPicture, without the art lookup or with art there is no frame.
    for (const auto& [flags, videoPicture, art] :
         {std::tuple{kLookupArt, 0, L""}, std::tuple{kLookupMetadata, 1, L""}, std::tuple{kLookupArt, 1, L"x"}}) {
        // Each tuple breaks one of the three conditions and keeps the other two, so every
        // condition is tested by itself. The same file name serves all rounds, so other.jpg would
        // also betray a frame written in an earlier one.
        MediaInfo other = Record("other.mkv", flags);
        other.artResource.path = art;
        Resolve(other, 0, videoPicture);
        EXPECT_FALSE(Exists(tree_.Media("other.jpg")));
    }
}

TEST_F(AlbumArtResolveTest, ADvdFolderTakesTheVideoAlbumPictureOfItsLookup)
{
    // The picture has to be there before resolving. The lookup fills in the title Alien, and that
    // title leads to VideoAlbum/Alien.jpg in the art folder. The lookup also offers a cover
    // address, but the file on disk is what the record gets.
    ASSERT_TRUE(art_test::WritePicture(tree_.Art("VideoAlbum/Alien.jpg")));
    hooks_.lookupAnswer = TRUE;
    hooks_.lookupFill = [](MediaInfo* info) {
        info->title = L"Alien";
        info->coverArt = L"http://covers.invalid/alien.jpg";
    };
    MediaInfo dvd = Record("Alien/VIDEO_TS/VIDEO_TS.IFO");
    Resolve(dvd);
    EXPECT_EQ(hooks_.lookups, 1);
    EXPECT_EQ(dvd.artResource.path, Utf8ToWide(tree_.Art("VideoAlbum/Alien.jpg")));
    EXPECT_TRUE(hooks_.probedPaths.empty()) << "a DVD folder is not probed";

    // A set title names the picture first; without a picture nothing is downloaded yet.
    MediaInfo inSet = Record("Other/VIDEO_TS/VIDEO_TS.IFO");
    // The hooks would still answer with the title Alien, and Alien.jpg is still on disk. The empty
    // path therefore shows that there is no falling back from the set title to the film's own
    // title.
    inSet.setTitle = L"Trilogy";
    Resolve(inSet);
    EXPECT_TRUE(inSet.artResource.path.empty());
}

TEST_F(AlbumArtResolveTest, ALibraryAlbumLendsItsValuesAndArt)
{
    store_test::TemporaryFolder data;
    // Resolve is not handed a store, so it can reach this library only through the registry. The
    // path has to be registered and the store fetched before the first record is resolved.
    RegisterMediaStorePath(0, data.Library(), data.DataFolder(), 1033, 5000);
    MediaStore* store = GetMediaStore(0);
    ASSERT_NE(store, nullptr);
    library_test::Import(*store, store->GetPredefinedContainerId(PredefinedAllMedia), true,
                         L"object.container.album.musicAlbum",
                         {{L"dc:title", L"Album"},
                          {L"upnp:artist", L"Band"},
                          {L"upnp:genre", L"Rock"},
                          {L"dc:date", L"1999-01-01"},
                          {L"upnp:lmrupc", L"0042"},
                          {L"upnp:albumArtURI", L"/a.jpg"}});

    MediaInfo song = Record("song.mp3");
    song.album = L"Album";
    song.artists = {L"Band", L"Other"};
    // The album says Rock. The track keeps Pop because the album fills only what the record lacks,
    // here the date, the product code and the art.
    song.genre = L"Pop";
    Resolve(song, 1);
    EXPECT_EQ(song.genre, L"Pop");
    EXPECT_EQ(song.date, L"1999-01-01");
    EXPECT_EQ(song.upc, L"0042");
    EXPECT_EQ(song.artResource.path, L"/a.jpg");
    EXPECT_EQ(hooks_.closedProbes, 1) << "the album's values end the resolving, and the probe goes back";

    // The album title matches, but the track's artist is not the album's, so nothing is lent.
    MediaInfo otherBand = Record("other.mp3");
    otherBand.album = L"Album";
    otherBand.artists = {L"Other"};
    Resolve(otherBand, 1);
    EXPECT_TRUE(otherBand.date.empty());
    EXPECT_TRUE(otherBand.artResource.path.empty()) << "the online steps find nothing";

    // With no artist to compare, the album title alone is enough for a match.
    MediaInfo noArtists = Record("third.mp3");
    noArtists.album = L"Album";
    Resolve(noArtists);
    EXPECT_EQ(noArtists.upc, L"0042");

    MediaInfo metadataOnly = Record("fourth.mp3", kLookupMetadata);
    metadataOnly.album = L"Album";
    Resolve(metadataOnly);
    EXPECT_TRUE(metadataOnly.upc.empty()) << "the album container serves art and product code lookups";
}

// Among the objects of the album's title only a music album, or a class derived from it,
// lends; of several, the first made; of its elements, the first of each name.
TEST_F(AlbumArtResolveTest, TheFirstMatchingMusicAlbumLendsItsFirstValues)
{
    store_test::TemporaryFolder data;
    RegisterMediaStorePath(0, data.Library(), data.DataFolder(), 1033, 5000);
    MediaStore* store = GetMediaStore(0);
    ASSERT_NE(store, nullptr);
    const std::int64_t root = store->GetPredefinedContainerId(PredefinedAllMedia);
    // Imports one container directly under the root. The order of the calls below is part of the
    // test, since the first matching album made is the one that lends.
    const auto add = [&](const std::wstring& className, std::vector<library_test::Property> values) {
        library_test::Import(*store, root, true, className, values);
    };
    // Made first and matching in both title and artist, so the genre Artist would appear below if
    // the class were not checked.
    add(L"object.container.person.musicArtist",
        {{L"dc:title", L"Same"}, {L"upnp:artist", L"Band"}, {L"upnp:genre", L"Artist"}});
    add(L"object.container.album.musicAlbum",
        {{L"dc:title", L"Same"}, {L"upnp:artist", L"Other"}, {L"upnp:genre", L"Other's"}});
    // Its class is derived from musicAlbum, and Band is its second artist, so a match has to look
    // beyond the first artist element.
    add(L"object.container.album.musicAlbum.special",
        {{L"dc:title", L"Same"},
         {L"upnp:artist", L"Solo"},
         {L"upnp:artist", L"Band"},
         {L"upnp:genre", L"First"},
         {L"upnp:genre", L"Second"},
         {L"dc:date", L"2001-02-03"}});
    // Matches Band too, but was made later. Its product code 0077 appears in none of the expected
    // results, which shows that values are not gathered from several albums.
    add(L"object.container.album.musicAlbum",
        {{L"dc:title", L"Same"}, {L"upnp:artist", L"Band"}, {L"upnp:genre", L"Later"}, {L"upnp:lmrupc", L"0077"}});

    // Band passes over the artist container and the album by Other and gets First and 2001-02-03
    // from the derived album. Other with Band stops at the earlier album by Other, which has no
    // date, and the gap is not filled from the next match. Without artists the first music album
    // lends as well. Nobody matches nothing, so all three values stay empty.
    const struct {
        std::vector<std::wstring> artists;
        const wchar_t* genre;
        const wchar_t* date;
        const wchar_t* upc;
    } cases[] = {
        {{L"Band"}, L"First", L"2001-02-03", L""},
        {{L"Other", L"Band"}, L"Other's", L"", L""},
        {{}, L"Other's", L"", L""},
        {{L"Nobody"}, L"", L"", L""},
    };
    for (const auto& entry : cases) {
        MediaInfo song = Record("song.mp3");
        song.album = L"Same";
        song.artists = entry.artists;
        Resolve(song);
        const std::wstring first = entry.artists.empty() ? L"(none)" : entry.artists.front();
        EXPECT_EQ(song.genre, entry.genre) << first;
        EXPECT_EQ(song.date, entry.date) << first;
        EXPECT_EQ(song.upc, entry.upc) << first;
    }
}

TEST_F(AlbumArtResolveTest, APictureGetsItsSizeAndDepth)
{
    ASSERT_TRUE(art_test::WritePicture(tree_.Media("photo.jpg"), 40, 30));
    ASSERT_TRUE(
        tag_test::RunFfmpeg("-f lavfi -i color=red:s=8x6 -frames:v 1 -pix_fmt pal8 " + tree_.Media("palette.png")));
    MediaInfo jpeg;
    jpeg.resource.path = Utf8ToWide(tree_.Media("photo.jpg"));
    Resolve(jpeg);
    EXPECT_EQ(jpeg.resource.width, 40u);
    EXPECT_EQ(jpeg.resource.height, 30u);
    // Three colour channels of 8 bits each.
    EXPECT_EQ(jpeg.resource.colorDepth, 24u);
    MediaInfo png;
    png.resource.path = Utf8ToWide(tree_.Media("palette.png"));
    Resolve(png);
    EXPECT_EQ(png.resource.width, 8u);
    // A palette picture stores one 8-bit index per pixel, so its depth is 8, although the palette
    // entries are full colours.
    EXPECT_EQ(png.resource.colorDepth, 8u);
    MediaInfo unmeasured;
    unmeasured.resource.path = Utf8ToWide(tree_.Media("palette.png"));
    AlbumArt::Resolve(&unmeasured, 1, 0, 0, 0, tree_.ArtFolder());
    EXPECT_EQ(unmeasured.resource.width, 0u) << "noStat reads nothing";
    // Pictures are measured without the media probe, so the hooks were not asked for any of the
    // three.
    EXPECT_TRUE(hooks_.probedPaths.empty());
}

} // namespace
