// The FFmpeg probe through the probing host hooks: read-outs, probes opened ahead and
// closed off the reading thread, stills of a video as JPEG files, and the failures
// that leave no file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/MediaFileTypes.h"
#include "common/ProductKeyValues.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ProbingHostHooks.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"
#include "support/ColourClip.h"
#include "support/FakeMediaHostHooks.h"
#include "support/FakeMediaProbe.h"

namespace {

using test_support::MakeColourClip;
using test_support::RunFfmpeg;
using test_support::TemporaryFolder;

// Durations count units of 100 nanoseconds: the six-second song below should read about
// 60,000,000.
constexpr std::int64_t kSecond = 10'000'000;

// The size of the leading atoms up to and including "moov"; 0 when it is not at the front.
std::uintmax_t HeaderEnd(const std::vector<unsigned char>& bytes)
{
    // An atom starts with a four-byte big-endian size, which includes its own eight header bytes,
    // and a four-byte type. With a 32-byte "ftyp" followed by a 1000-byte "moov", the offset goes
    // from 0 to 32 to 1032, and 1032 is returned.
    std::uintmax_t offset = 0;
    while (offset + 8 <= bytes.size()) {
        // The top byte is widened before its shift, because as an int it could be shifted into the
        // sign bit.
        const std::uintmax_t size = (std::uintmax_t(bytes[offset]) << 24) | (bytes[offset + 1] << 16)
            | (bytes[offset + 2] << 8) | bytes[offset + 3];
        const std::string type(bytes.begin() + static_cast<long>(offset) + 4,
                               bytes.begin() + static_cast<long>(offset) + 8);
        // A size below 8 cannot cover the atom's own header. Zero would keep the offset in place
        // and the loop would not end.
        if (size < 8)
            return 0;
        offset += size;
        if (type == "moov")
            return offset;
    }
    return 0;
}

// Gives each test its own folders and a ProbingHostHooks installed as the global hooks. Tests
// probe through Probe(), which goes by way of the installed hooks, and steer the read-ahead on
// hooks_ directly.
class MediaProbeTest : public ::testing::Test {
protected:
    // The read-ahead opens the files that the suffix table types as audio or video.
    void SetUp() override { MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L""); }

    HRESULT Probe(int audio, const std::string& path, MediaProbePtr* probe)
    {
        return GetMediaHostHooks()->ProbeMedia(audio, Utf8ToWide(path).c_str(), probe);
    }

    folder_test::IsolatedFolders isolated_;
    TemporaryFolder folder_{"lumaro-probe"};
    ProbingHostHooks hooks_;
    // Declared after hooks_ and so destroyed before it: the installed pointer does not outlast the
    // object it points to.
    test_support::ScopedMediaHostHooks installed_{&hooks_};
};

// The song carries a 64x64 red cover as an attached picture stream. Opened as audio, the probe
// must report no width or height from it, and must not offer it as a still.
TEST_F(MediaProbeTest, AudioItemReadsTheSoundAndNotItsCover)
{
    const std::string song = folder_.File("song.mp3");
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=sample_rate=44100:duration=6 -f lavfi -i color=c=red:s=64x64:d=0.1 "
                          "-map 0:a -map 1:v -frames:v 1 -ac 2 -c:a libmp3lame -b:a 128k -c:v mjpeg "
                          "-disposition:v:0 attached_pic -metadata title='Song Title' '"
                          + song + "'"));
    MediaProbePtr probe;
    ASSERT_EQ(Probe(1, song, &probe), S_OK);
    // The tolerance is a tenth of a second, 1,000,000 units: MP3 stores whole frames, so the
    // length does not come out at exactly six seconds.
    EXPECT_NEAR(probe->GetDuration(), 6 * kSecond, kSecond / 10);
    EXPECT_NEAR(probe->GetBitRate(), 128000, 2000);
    EXPECT_EQ(probe->GetSampleRate(), 44100);
    EXPECT_EQ(probe->GetChannels(), 2);
    // MP3 has no fixed sample depth, so 0 stands for "none"; the WAV file in a later test gives
    // 16.
    EXPECT_EQ(probe->GetBitsPerSample(), 0);
    EXPECT_EQ(probe->GetWidth(), 0);
    EXPECT_EQ(probe->GetHeight(), 0);
    EXPECT_EQ(std::wstring(probe->GetTitle()), L"Song Title");

    // A failed grab must neither create the target nor fill in the record.
    const std::string target = folder_.File("song.jpg");
    ThumbnailRecord frame;
    EXPECT_TRUE(FAILED(probe->GrabFrame(Utf8ToWide(target).c_str(), &frame)));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(frame.path.empty());

    // FillAlbum reports success but leaves an album that is already set as it is.
    MediaInfo info;
    info.album = L"Album";
    EXPECT_EQ(probe->FillAlbum(&info), S_OK);
    EXPECT_EQ(info.album, L"Album");
}

// Probes opened ahead on the read-ahead's threads answer as probes opened on the spot:
// the same read-outs, the same failures; a probe asked with another audio flag, or
// after the files were dropped, is opened on the spot.
TEST_F(MediaProbeTest, ProbesOpenedAheadAnswerAsProbesOpenedOnTheSpot)
{
    const std::string song = folder_.File("song.mp3");
    ASSERT_TRUE(
        RunFfmpeg("-f lavfi -i sine=sample_rate=22050:duration=3 -ac 1 -c:a libmp3lame -b:a 64k '" + song + "'"));
    const std::string broken = folder_.File("broken.mp3");
    std::ofstream(broken, std::ios::binary) << "not an mp3 at all";
    const std::string missing = folder_.File("missing.mp3");
    MediaProbePtr direct;
    ASSERT_EQ(MediaProbe::Create(1, Utf8ToWide(song).c_str(), &direct), S_OK);
    // The failure codes are kept, not just the fact of failing, so that the loop can demand the
    // very same code from a probe that was read ahead.
    const HRESULT brokenOnTheSpot = MediaProbe::Create(1, Utf8ToWide(broken).c_str(), &direct);
    ASSERT_TRUE(FAILED(brokenOnTheSpot));
    const HRESULT missingOnTheSpot = MediaProbe::Create(1, Utf8ToWide(missing).c_str(), &direct);
    ASSERT_TRUE(FAILED(missingOnTheSpot));
    // The two failing calls were handed the same pointer, so the reference probe is opened again
    // before its values are compared.
    ASSERT_EQ(MediaProbe::Create(1, Utf8ToWide(song).c_str(), &direct), S_OK);

    // Each round announces the files and drops them again, so the read-ahead must also work after
    // an earlier list was emptied.
    for (int round = 0; round < 3; ++round) {
        // The picture is neither audio nor video by the suffix table, and it is never asked for;
        // its presence must not disturb the other answers.
        hooks_.ExpectProbes(
            {Utf8ToWide(song), Utf8ToWide(broken), Utf8ToWide(missing), Utf8ToWide(folder_.File("a.jpg"))});
        MediaProbePtr probe;
        ASSERT_EQ(Probe(1, song, &probe), S_OK) << round;
        EXPECT_EQ(probe->GetDuration(), direct->GetDuration());
        EXPECT_EQ(probe->GetBitRate(), direct->GetBitRate());
        EXPECT_EQ(probe->GetSampleRate(), direct->GetSampleRate());
        EXPECT_EQ(probe->GetChannels(), direct->GetChannels());
        EXPECT_EQ(Probe(1, broken, &probe), brokenOnTheSpot);
        // The pointer still held the song's probe before the failing call, so this shows that a
        // failure clears it.
        EXPECT_FALSE(probe);
        EXPECT_EQ(Probe(1, missing, &probe), missingOnTheSpot);
        EXPECT_EQ(Probe(0, song, &probe), S_OK) << "another audio flag";
        // An empty list drops what was announced; the request after it can no longer be served
        // from a probe opened ahead.
        hooks_.ExpectProbes({});
        EXPECT_EQ(Probe(1, song, &probe), S_OK) << "after the files were dropped";
    }
    hooks_.StopReadingAhead();
}

// While probes are read ahead, a probe handed back is closed on a read-ahead thread
// when the next request wakes one, and none is left open once the read-ahead ends;
// without one it is closed at once.
TEST_F(MediaProbeTest, HandedBackProbesCloseOffTheReadingThread)
{
    // Hands back a fake probe that records which thread closes it. The promise is captured by
    // reference and must outlive the probe, and since set_value throws when called twice, each
    // probe needs a promise of its own.
    const auto handBack = [this](std::promise<std::thread::id>& closed) {
        test_support::ProbeReadouts readouts;
        readouts.onClose = [&closed] { closed.set_value(std::this_thread::get_id()); };
        hooks_.CloseProbe(test_support::FakeMediaProbe::Create(std::move(readouts)));
    };
    // The file does not exist and no probe of it is asked for; the list only keeps the read-ahead
    // running.
    const std::vector<std::wstring> expected = {Utf8ToWide(folder_.File("missing.mp3"))};
    hooks_.ExpectProbes(expected);
    std::promise<std::thread::id> onReadAhead;
    std::future<std::thread::id> closedOnReadAhead = onReadAhead.get_future();
    handBack(onReadAhead);
    // The next request wakes a worker, which closes it.
    hooks_.ExpectProbes(expected);
    // The 30 seconds are only an upper limit for a slow machine; the wait ends as soon as the
    // probe is closed.
    ASSERT_EQ(closedOnReadAhead.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(closedOnReadAhead.get(), std::this_thread::get_id());

    // Sized once and not grown afterwards, because the callbacks hold references to the elements.
    std::vector<std::promise<std::thread::id>> atTheEnd(16);
    std::vector<std::future<std::thread::id>> closed;
    for (std::promise<std::thread::id>& promise : atTheEnd) {
        closed.push_back(promise.get_future());
        handBack(promise);
    }
    hooks_.StopReadingAhead();
    // A wait of zero only polls: the probes must already be closed when StopReadingAhead returns.
    // Which thread closed them is left open here.
    for (std::future<std::thread::id>& each : closed)
        EXPECT_EQ(each.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    // With the read-ahead stopped there is no worker to take the probe, so CloseProbe must close
    // it on the calling thread before it returns.
    std::promise<std::thread::id> onTheSpot;
    std::future<std::thread::id> closedOnTheSpot = onTheSpot.get_future();
    handBack(onTheSpot);
    ASSERT_EQ(closedOnTheSpot.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(closedOnTheSpot.get(), std::this_thread::get_id());
}

// Grabs a still from two clips and checks the record, the JPEG on disk and the stream against each
// other. The folder must end with four files, the two clips and their two stills, so a leftover
// temporary file would show in the count.
TEST_F(MediaProbeTest, GrabFrameSavesTheStillAsJpeg)
{
    const std::string shortClip = folder_.File("short.mp4");
    const std::string longClip = folder_.File("long.mp4");
    ASSERT_TRUE(MakeColourClip(shortClip, 10, 5, "640x360", 10, 30));
    ASSERT_TRUE(MakeColourClip(longClip, 300, 120, "64x48", 2, 50));
    struct Case {
        const std::string& clip;
        DWORD width;
        DWORD height;
    };
    // Wide frames are reduced to a width of 300 with the height rounded down: 360 * 300 / 640 is
    // 168.75, giving 168. The 64x48 clip is smaller than that and keeps its size, so stills are
    // not enlarged.
    for (const Case& c : {Case{shortClip, 300, 168}, Case{longClip, 64, 48}}) {
        SCOPED_TRACE(c.clip);
        MediaProbePtr probe;
        ASSERT_EQ(Probe(0, c.clip, &probe), S_OK);
        const std::string target = c.clip + ".jpg";
        // The target already exists with other content, so the grab has to replace it; the size
        // check below would notice old bytes.
        test_support::WriteBytes(target, {'o', 'l', 'd'});
        ThumbnailRecord frame;
        ASSERT_EQ(probe->GrabFrame(Utf8ToWide(target).c_str(), &frame), S_OK);
        EXPECT_EQ(frame.path, Utf8ToWide(target));
        EXPECT_EQ(frame.size, std::filesystem::file_size(target));
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        std::unique_ptr<Bitmap> saved;
        ASSERT_EQ(Bitmap::FromFile(Utf8ToWide(target), &saved), S_OK);
        EXPECT_EQ(DWORD(saved->GetWidth()), c.width);
        // The centre pixel shows that a real picture was decoded, which the dimensions alone would
        // not.
        EXPECT_EQ(test_support::CentreColour(*saved), test_support::ClipColour::Green);
        // The record also carries the still as a stream, and it must decode like the file.
        ASSERT_TRUE(frame.source);
        std::unique_ptr<Bitmap> streamed;
        EXPECT_EQ(Bitmap::FromStream(frame.source.Get(), &streamed), S_OK);
    }
    // Nothing is left beside the targets.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 4);
}

// Two ways for a video to be damaged: without its index it does not open at all, while with the
// index but no frames it opens and fails only when a still is grabbed.
TEST_F(MediaProbeTest, DamagedVideosAndRefusedPathsGiveFailures)
{
    const std::string front = folder_.File("front.mp4");
    const std::string back = folder_.File("back.mp4");
    ASSERT_TRUE(MakeColourClip(back, 10, 5, "160x120", 10, 30));
    // The copy has to be made before "back.mp4" is cut. Faststart moves "moov" ahead of the media
    // data, so cutting the tail leaves it whole.
    ASSERT_TRUE(RunFfmpeg("-i '" + back + "' -c copy -movflags +faststart '" + front + "'"));
    // The header stays whole in one, so it opens, but none of its frames is left.
    const std::uintmax_t header = HeaderEnd(test_support::ReadBytes(front));
    // Zero would mean that "moov" is not in front; the cut would then leave 64 bytes and test a
    // different failure.
    ASSERT_GT(header, 0u);
    std::filesystem::resize_file(front, header + 64);
    // Without faststart the "moov" atom is written last, so losing the second half takes it away.
    std::filesystem::resize_file(back, std::filesystem::file_size(back) / 2);

    MediaProbePtr probe;
    EXPECT_TRUE(FAILED(Probe(0, back, &probe)));
    EXPECT_FALSE(probe);
    ASSERT_EQ(Probe(0, front, &probe), S_OK);
    const std::string target = folder_.File("front.jpg");
    ThumbnailRecord frame;
    EXPECT_TRUE(FAILED(probe->GrabFrame(Utf8ToWide(target).c_str(), &frame)));
    EXPECT_FALSE(std::filesystem::exists(target));
    // Only the two clips remain: the failed grab left no partial or temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 2);

    // A URL is refused as an argument, not tried. The pointer held the probe of "front.mp4" until
    // here, so the null check shows that it was cleared.
    EXPECT_EQ(Probe(0, "http://127.0.0.1:9/a.mp4", &probe), E_INVALIDARG);
    EXPECT_FALSE(probe);
}

// Follows the timeout setting through its two states: before ReadSettings a probe sees a changed
// value at once, and afterwards the value read then stays in force until the next ReadSettings.
TEST_F(MediaProbeTest, TheTimeoutIsASettingAndTheHooksAnswerTheRest)
{
    const std::string song = folder_.File("song.wav");
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=duration=1 -c:a pcm_s16le '" + song + "'"));
    MediaProbePtr probe;
    ASSERT_EQ(Probe(1, song, &probe), S_OK);
    EXPECT_EQ(probe->GetBitsPerSample(), 16);
    // A timeout of 0 makes the open give up at once with E_ABORT. No ReadSettings is needed here,
    // because the hooks have not read the settings yet.
    ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"MediaProbeTimeout", 0), 0);
    EXPECT_EQ(Probe(1, song, &probe), E_ABORT);
    // Once the hooks have read the settings, probes keep that value until they are read again.
    hooks_.ReadSettings();
    ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"MediaProbeTimeout", 10000), 0);
    EXPECT_EQ(Probe(1, song, &probe), E_ABORT);
    hooks_.ReadSettings();
    EXPECT_EQ(Probe(1, song, &probe), S_OK);

    // Without a predicate any path counts as playable, even with an unknown suffix; with one, its
    // answer decides.
    EXPECT_TRUE(hooks_.IsPlayableFile(L"/m/any.xyz"));
    ProbingHostHooks choosy([](const wchar_t* path) { return std::wstring(path).ends_with(L".mp3") ? TRUE : FALSE; });
    EXPECT_TRUE(choosy.IsPlayableFile(L"/m/a.mp3"));
    EXPECT_FALSE(choosy.IsPlayableFile(L"/m/a.txt"));
    MediaInfo info;
    EXPECT_FALSE(hooks_.FillFromLookup(&info));
}

// Gives the hooks a probe function and checks the exact list of calls. A file announced to
// ExpectProbes must not reach the function before it is asked for, or the list would hold an extra
// entry.
TEST_F(MediaProbeTest, AProbeFunctionTakesEveryProbeAndNothingIsOpenedAhead)
{
    const std::string song = folder_.File("song.mp3");
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=duration=1 -c:a libmp3lame '" + song + "'"));
    // Filled without a lock, which fits only because the function runs on the calling thread and
    // not on a read-ahead worker.
    std::vector<std::pair<int, std::wstring>> calls;
    // The first argument is the playable predicate, left empty here. These hooks are not
    // installed; the test calls them directly.
    ProbingHostHooks hooks({}, [&](int audio, const wchar_t* path, MediaProbePtr* probe) {
        calls.emplace_back(audio, path);
        if (audio == 0)
            return E_FAIL;
        test_support::ProbeReadouts readouts;
        readouts.duration = 42;
        *probe = test_support::FakeMediaProbe::Create(readouts);
        return S_OK;
    });
    const std::wstring path = Utf8ToWide(song);
    hooks.ExpectProbes({path});
    MediaProbePtr probe;
    ASSERT_EQ(hooks.ProbeMedia(1, path.c_str(), &probe), S_OK);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->GetDuration(), 42);
    EXPECT_EQ(hooks.ProbeMedia(0, path.c_str(), &probe), E_FAIL);
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::wstring>>{{1, path}, {0, path}}));
}

} // namespace
