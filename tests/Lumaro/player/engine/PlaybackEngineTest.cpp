// The playback engine as the player drives it, on ffmpeg-made files: commands run on
// the engine thread, play starts fire their events, stops queue theirs for the caller,
// the end of a stream stops or restarts the item, a stream that breaks mid-way stops it
// with its error, failed and abandoned opens (a quit, the loading abort), the go-to
// worker and the thread's start and end.
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/player/engine/EngineTestFrame.h"
#include "Lumaro/player/engine/EngineTestSeams.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "Lumaro/shell/RecordingParts.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Source.h"
#include "platform/dshow/installed/PcmFormat.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stream times count units of 100 ns, so one second is 10,000,000. The sample times below and the
// seeks expected from the go-to worker use the same unit.
constexpr std::int64_t kSecond = 10000000;

// What the breaking source fails with: a data error (ERROR_CRC).
constexpr HRESULT kBrokenData = static_cast<HRESULT>(0x80070017);

// Silence, a tenth of a second a sample, until the fourth sample fails once the graph
// runs: a stream that breaks mid-way, not during its start.
class BreakingPin final : public CSourceStream {
public:
    explicit BreakingPin(CSource& source) : CSourceStream(source, L"Out") {}

    // Offers one format. A position past it gets VFW_S_NO_MORE_ITEMS, a success code that ends the
    // enumeration, so callers must compare the value and not just test for failure.
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        return MakePcmType(kLayout, *type) ? S_OK : E_OUTOFMEMORY;
    }
    // Keeps a larger buffer count if the request has one but asks for at least two. The size is
    // that of one whole sample, which FillBuffer relies on when it writes kBytes without asking
    // for the buffer's size.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        ALLOCATOR_PROPERTIES wanted{std::max<LONG>(request->cBuffers, 2), kBytes, 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(&wanted, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        // next_ counts the samples already filled, so samples 0, 1 and 2 go out, 0.3 s of silence,
        // and the fourth call fails.
        if (next_ == 3) {
            // The samples before may all be taken while the graph is still paused for its
            // start on a busy machine: the break waits for the run (or a stop).
            FILTER_STATE state = State_Paused;
            // The time-out of 0 makes GetState answer at once, and the loop sleeps between looks,
            // for at most 2000 times 10 ms, or 20 s. Running and stopped both end it, as does an
            // answer other than S_OK, so this streaming thread cannot wait for ever.
            for (int wait = 0; wait < 2000 && source_.GetState(0, &state) == S_OK && state == State_Paused; ++wait)
                Sleep(10);
            return kBrokenData;
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::fill_n(data, kBytes, BYTE{0});
        sample->SetActualDataLength(kBytes);
        // The times join without a gap: with next_ at 2 the sample runs from 2,000,000 to
        // 3,000,000, that is from 0.2 s to 0.3 s. Multiplying before dividing keeps the result
        // exact.
        REFERENCE_TIME from = next_ * kSecond / 10;
        REFERENCE_TIME to = from + kSecond / 10;
        sample->SetTime(&from, &to);
        ++next_;
        return S_OK;
    }

private:
    static constexpr PcmLayout kLayout{false, 16, 2, 44100, 0};
    // A tenth of a second at 44,100 frames a second is 4410 frames; two channels of 16 bits make 4
    // bytes a frame, 17,640 bytes in all. Change this together with kLayout and the times in
    // FillBuffer.
    static constexpr LONG kBytes = 4410 * 4;
    int next_ = 0;
};

// A source filter with the one breaking pin. The test registers its class object under Clsid and
// names that id in a preferences file, which is how the graph comes to use it for a .brk item.
class BreakingSource final : public WithInterfaces<CSource, IFileSourceFilter> {
public:
    static constexpr CLSID Clsid = MakeGuid("6B1D2E40-3C5A-4F7E-9A21-0C4D8E6F5B13");

    BreakingSource() : WithInterfaces(Clsid) { AddPin(std::make_unique<BreakingPin>(*this)); }
    // Accepts whatever name it is given and opens nothing, so the content of the item file has no
    // effect on the stream.
    HRESULT Load(LPCWSTR, const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT GetCurFile(LPWSTR*, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
};

// The player as the engine sees it: fixed answers, the threads it was called on and
// the stops it was told of.
class FakeEnginePlayer final : public engine_test::StubEnginePlayer {
public:
    // Answers true as many times as repeatsLeft says.
    bool IsRepeatSingle() override { return repeatsLeft.fetch_sub(1) > 0; }
    // Reached through ecGetAspectRatio. It notes the calling thread so that a test can tell the
    // command did not run on its own thread.
    float UserAspectRatio() override
    {
        aspectThread = GetCurrentThreadId();
        if (holdAspectUntilPosted) {
            // Signalled before the wait, so the test knows the command is under way when it calls
            // StopThreads.
            SetEvent(aspectEntered);
            // Holds the command until something is posted to the engine thread.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_POSTMESSAGE);
        }
        return 2.35f;
    }
    void StoreStopPosition(std::int64_t position, IStream*) override
    {
        // Goes into the same record as the frame's events, which lets a test check the order of
        // the two.
        shell_test::Record("StoreStopPosition");
        stopPositions.push_back(position);
    }

    // Counts down on each question, also below zero: with 1 the first answer is true and the next
    // are false. A test must set it again before each play.
    std::atomic<int> repeatsLeft{0};
    std::atomic<DWORD> aspectThread{0};
    bool holdAspectUntilPosted = false;
    // Manual-reset, so it stays set once the command has been entered. TearDown closes it.
    HANDLE aspectEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::int64_t> stopPositions;
};

class PlaybackEngineTest : public testing::Test {
protected:
    // Runs once for the suite. The dummy driver lets SDL play without a sound device and is set
    // before a graph can open its audio.
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }

    void SetUp() override
    {
        ASSERT_NE(window_.Get(), nullptr);
        engine_.Attach(&frame_, window_.Get());
    }

    // The threads end first: a command still running on the engine thread may use the event closed
    // after it. Some tests have already called StopThreads, so it must bear a second call.
    void TearDown() override
    {
        engine_.StopThreads();
        CloseHandle(player_.aspectEntered);
    }

    // Makes a clip in the temporary folder and returns its path. The check is an EXPECT because
    // gtest's ASSERT macros need a function that returns void, so a failed ffmpeg run is reported
    // and the test goes on.
    std::wstring Clip(const char* name, const std::string& arguments)
    {
        const std::string path = fixtures_.File(name);
        EXPECT_TRUE(test_support::RunFfmpeg(arguments + " '" + path + "'"));
        return Utf8ToWide(path);
    }

    std::wstring Tone(const char* name, int seconds)
    {
        return Clip(name,
                    "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds)
                        + " -c:a libmp3lame");
    }

    // Calls StartPlay on the test's own thread, with a request that lives just for the call.
    HRESULT Play(const std::wstring& path)
    {
        PlayRequest request;
        request.type = prtItem;
        request.path = path;
        return engine_.StartPlay(&request, &frame_);
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-playback-engine"};
    // The order of these members matters: record_ takes its path from fixtures_, engine_ takes the
    // address of player_, and window_ refers to engine_ and frame_. Destruction runs the other
    // way, so the engine goes before the player it points to.
    engine_test::FrameRecord record_{fixtures_.File("record.txt")};
    FakeEnginePlayer player_;
    shell_test::RecordingFrame frame_{nullptr};
    PlaybackEngine engine_{&player_};
    engine_test::NoticeWindow window_{engine_, &frame_};
};

TEST_F(PlaybackEngineTest, ACommandRunsOnTheEngineThreadAndReturnsItsResult)
{
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    float ratio = 0;
    // The address of ratio travels as an integer and is filled on the engine thread. SendCommand
    // must not return before the command has run, or the next line would read the old 0.
    engine_.SendCommand(ecGetAspectRatio, reinterpret_cast<LONG_PTR>(&ratio));
    EXPECT_FLOAT_EQ(ratio, 2.35f);
    EXPECT_NE(player_.aspectThread.load(), 0u);
    EXPECT_NE(player_.aspectThread.load(), GetCurrentThreadId());
    // Without a DVD the chapter command answers the stopped flag.
    EXPECT_EQ(engine_.SendCommand(ecPlayDvdChapter, 3), 1);
    EXPECT_EQ(engine_.SendCommand(ecPlayDvdChapter, 3, 0, 1), 1);
}

TEST_F(PlaybackEngineTest, AFailedEngineThreadEndsTheStartAndAnotherStartWorks)
{
    engine_test_seams::failThreadStart = true;
    EXPECT_EQ(engine_.Start(osmOverlay, L"", L""), E_FAIL);
    // The seam is a global that outlives the test, so it is cleared before the second start, which
    // runs on the same engine object.
    engine_test_seams::failThreadStart = false;
    engine_.StopThreads();
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    EXPECT_EQ(engine_.SendCommand(ecPlayDvdChapter, 3), 1);
}

TEST_F(PlaybackEngineTest, StopThreadsLetsTheCommandInProgressFinish)
{
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    // Set before the command is sent, because the engine thread reads this plain bool without a
    // lock.
    player_.holdAspectUntilPosted = true;
    float ratio = 0;
    // SendCommand holds its caller until the command is done, so it needs a thread of its own;
    // this one stays free to call StopThreads.
    std::thread sender([&] { engine_.SendCommand(ecGetAspectRatio, reinterpret_cast<LONG_PTR>(&ratio)); });
    ASSERT_EQ(WaitForSingleObject(player_.aspectEntered, INFINITE), WAIT_OBJECT_0);
    // The held command waits without a time limit for a posted message, and nothing else here
    // posts one. A StopThreads that posted nothing to the engine thread would hang the test.
    engine_.StopThreads();
    sender.join();
    EXPECT_FLOAT_EQ(ratio, 2.35f);
}

TEST_F(PlaybackEngineTest, PlayStartsFireTheEventsOfWhatTheItemCarries)
{
    const std::wstring tone = Tone("tone.mp3", 3);
    // Carries both picture and sound, so the play below shows that the picture decides which start
    // event fires.
    const std::wstring film = Clip("film.mp4",
                                   "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 -f lavfi -i "
                                   "sine=frequency=440:sample_rate=8000:duration=3 -c:v libx264 "
                                   "-preset ultrafast -pix_fmt yuv420p -c:a aac");
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);

    ASSERT_EQ(Play(tone), S_OK);
    EXPECT_EQ(record_.Events(), (std::vector<std::string>{"player.preplay", "player.startplayaudio"}));
    EXPECT_FALSE(engine_.IsStopped());
    EXPECT_TRUE(engine_.HasAudio());
    EXPECT_FALSE(engine_.HasVideo());

    record_.Forget();
    ASSERT_EQ(Play(film), S_OK);
    // The tone is replaced without a stop in between, and the expected list shows that this fires
    // no player.stop.
    EXPECT_EQ(record_.Events(), (std::vector<std::string>{"player.preplay", "player.startplayvideo"}));
    EXPECT_TRUE(engine_.HasVideo());
    long width = 0;
    long height = 0;
    engine_.GetVideoSize(&width, &height);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    EXPECT_FALSE(engine_.IsScreenFree());
}

TEST_F(PlaybackEngineTest, AFilmOnTheOverlayOutputLendsItsMixerToTheFrameUntilItStops)
{
    const std::wstring film = Clip("film.mp4",
                                   "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 -c:v libx264 "
                                   "-preset ultrafast -pix_fmt yuv420p");
    const std::wstring tone = Tone("tone.mp3", 3);
    // Counts whole lines equal to the name. Lines gives the recorded calls of other kinds too,
    // where Events gives just the names of fired events.
    const auto calls = [this](const char* name) {
        const std::vector<std::string> lines = record_.Lines();
        return std::count(lines.begin(), lines.end(), std::string(name));
    };
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    ASSERT_EQ(Play(film), S_OK);
    EXPECT_EQ(calls("AttachOverlayMixer"), 1);
    EXPECT_EQ(calls("DetachOverlayMixer"), 0);

    record_.Forget();
    engine_.Stop(0, 1);
    EXPECT_EQ(calls("DetachOverlayMixer"), 1);

    // Sound alone has no mixer to lend or take back.
    record_.Forget();
    ASSERT_EQ(Play(tone), S_OK);
    engine_.Stop(0, 1);
    EXPECT_EQ(calls("AttachOverlayMixer"), 0);
    EXPECT_EQ(calls("DetachOverlayMixer"), 0);
}

TEST_F(PlaybackEngineTest, AStopQueuesItsEventsForTheCallerAndASecondStopOnlyTheFullStop)
{
    const std::wstring tone = Tone("tone.mp3", 10);
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    ASSERT_EQ(Play(tone), S_OK);

    record_.Forget();
    engine_.Stop(0, 1);
    // The events fire before the stop position is handed on, the full stop last.
    EXPECT_EQ(record_.Lines(),
              (std::vector<std::string>{"FireEvent player.stop", "FireEvent player.nonum", "FireEvent player.fullstop",
                                        "StoreStopPosition"}));
    EXPECT_TRUE(engine_.IsStopped());
    EXPECT_FALSE(engine_.HasAudio());

    // The item is stopped already, so player.stop and player.nonum do not come again. The second
    // argument decides the rest: 1 still fires the full stop, 0 fires nothing.
    record_.Forget();
    engine_.Stop(0, 1);
    EXPECT_EQ(record_.Events(), std::vector<std::string>{"player.fullstop"});
    record_.Forget();
    engine_.Stop(0, 0);
    EXPECT_EQ(record_.Events(), std::vector<std::string>{});
}

TEST_F(PlaybackEngineTest, AMissingFileFailsWithTheGraphsFailure)
{
    const std::wstring missing = Utf8ToWide(fixtures_.File("gone.mp3"));
    // Opens the same missing path on a graph of its own to learn the failure to expect, so the
    // test needs no fixed codes. The failure is read before Close.
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0, false);
    EXPECT_TRUE(FAILED(graph.Open(missing.c_str(), L"", 0)));
    PlaybackFailure expected;
    graph.GetFailure(&expected);
    graph.Close();

    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    // A failed open passes through the same stop events as an item that played, with the failure
    // event after them.
    EXPECT_TRUE(FAILED(Play(missing)));
    EXPECT_EQ(record_.Events(),
              (std::vector<std::string>{"player.preplay", "player.stop", "player.nonum", "player.fullstop",
                                        "player.playbackfailure"}));
    EXPECT_EQ(engine_.Failure().type, expected.type);
    EXPECT_EQ(engine_.Failure().name, expected.name);
    EXPECT_EQ(engine_.Failure().url, expected.url);
    EXPECT_EQ(engine_.Failure().code, expected.code);
    EXPECT_TRUE(engine_.IsStopped());
}

TEST_F(PlaybackEngineTest, DiscsFailToOpenWithoutTheirPlayers)
{
    const std::string disc = fixtures_.File("disc/VIDEO_TS");
    ASSERT_TRUE(std::filesystem::create_directories(disc));
    // Gives the folder the file and opening text of a DVD's main information file, so that it has
    // the look of a disc.
    std::ofstream(disc + "/video_ts.ifo") << "DVDVIDEO-VMG";
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    // Pairs the type asked for with the media kind the engine must report even though the open
    // fails.
    const struct {
        int type;
        int kind;
    } cases[] = {{prtDvd, emkDvd}, {prtVideoCd, emkVideoCd}, {prtAudioCd, emkAudioCd}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        record_.Forget();
        PlayRequest request;
        request.type = c.type;
        request.path = Utf8ToWide(fixtures_.File("disc"));
        EXPECT_EQ(engine_.StartPlay(&request, &frame_), E_FAIL);
        EXPECT_EQ(engine_.MediaKind(), c.kind);
        EXPECT_TRUE(engine_.IsStopped());
        // Checks just the two ends of the list: the pre-play event comes first and the failure
        // last, whatever stop events lie between.
        const std::vector<std::string> events = record_.Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "player.preplay");
        EXPECT_EQ(events.back(), "player.playbackfailure");
    }
}

TEST_F(PlaybackEngineTest, TheEndOfTheStreamStopsOrWithRepeatSingleRestartsTheItem)
{
    const std::wstring tone = Tone("short.mp3", 1);
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    // With one repeat, the first end asks IsRepeatSingle and gets true (1 becomes 0), so the item
    // restarts; the second end gets false and stops it. The restart adds one player.stop and no
    // second start event.
    const struct {
        int repeats;
        std::vector<std::string> events;
    } cases[] = {
        {0,
         {"player.preplay", "player.startplayaudio", "player.stop", "player.stop", "player.nonum", "player.fullstop"}},
        {1,
         {"player.preplay", "player.startplayaudio", "player.stop", "player.stop", "player.stop", "player.nonum",
          "player.fullstop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeats);
        record_.Forget();
        player_.repeatsLeft = c.repeats;
        ASSERT_EQ(Play(tone), S_OK);
        // Without waiting here, the record would be read while the tone still plays.
        engine_test::NoticeWindow::RunUntilStopped();
        EXPECT_EQ(record_.Events(), c.events);
    }
}

TEST_F(PlaybackEngineTest, GoToRequestsNotYetTakenGiveOneSeekToTheLastAndAreDroppedWhileStopped)
{
    // Guards seeks, which the go-to worker fills through the seam while this thread runs.
    std::mutex lock;
    std::vector<std::int64_t> seeks;
    // Auto-reset, so each wait uses up one signal and the next wait needs a new request. The
    // release event is manual-reset and stays open once set.
    const HANDLE taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Installed before the engine starts and called with the position as a request is taken.
    // Blocking the first call keeps the worker busy while more requests arrive; the lock is let go
    // before that wait.
    engine_test_seams::goToTaken = [&](std::int64_t seek) {
        bool first = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            seeks.push_back(seek);
            first = seeks.size() == 1;
        }
        SetEvent(taken);
        if (first)
            WaitForSingleObject(release, INFINITE);
    };
    const std::wstring tone = Tone("tone.mp3", 10);
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    ASSERT_EQ(Play(tone), S_OK);

    engine_.RequestGoTo(L"", L"0:0:1");
    ASSERT_EQ(WaitForSingleObject(taken, INFINITE), WAIT_OBJECT_0);
    // The worker holds the first; the next two wait, and the later replaces the earlier.
    engine_.RequestGoTo(L"", L"0:0:2");
    // A leading blank is allowed, and two parts are hours and minutes: 1 h 2 min is 3720 s. The
    // three parts of 0:0:1 are hours, minutes and seconds.
    engine_.RequestGoTo(L"", L" 1:02");
    SetEvent(release);
    ASSERT_EQ(WaitForSingleObject(taken, INFINITE), WAIT_OBJECT_0);

    engine_.Stop(0, 1);
    // Made after the stop, this request still reaches the seam, but with -1 in place of a
    // position.
    engine_.RequestGoTo(L"T:2 C:5", L"");
    ASSERT_EQ(WaitForSingleObject(taken, INFINITE), WAIT_OBJECT_0);
    // The worker must have ended before the seam is removed and its events are closed. It also
    // makes the read of seeks below free of the lock.
    engine_.StopThreads();
    engine_test_seams::goToTaken = nullptr;
    CloseHandle(taken);
    CloseHandle(release);
    EXPECT_EQ(seeks, (std::vector<std::int64_t>{kSecond, 3720 * kSecond, -1}));
}

TEST_F(PlaybackEngineTest, AQuitDuringASlowOpenAbortsItFiresNoStartAndIsPostedAgain)
{
    const std::wstring tone = Tone("tone.mp3", 2);
    std::ifstream file(WideToUtf8(tone), std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    test_support::TestHttpServer server;
    ASSERT_NE(server.Port(), 0);
    test_support::HttpReply reply = test_support::HttpReply::Ok(body, "audio/mpeg");
    reply.repeat = true;
    // Long enough for the quit to arrive while the open still waits for its answer.
    reply.stallBeforeStatus = std::chrono::milliseconds(3000);
    server.Add(reply);
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);

    // A quit message belongs to one thread's queue, so it has to go to the thread that is inside
    // StartPlay.
    const DWORD caller = GetCurrentThreadId();
    std::thread quitter([&] {
        // The first request at the server proves that the open has begun; a quit posted sooner
        // would test something else.
        if (server.WaitForRequests(1))
            PostThreadMessageW(caller, WM_QUIT, 7, 0);
    });
    const HRESULT hr = Play(Utf8ToWide(server.Url("/slow.mp3")));
    quitter.join();
    // An open given up because of a quit is not reported as an error, and the failure type below
    // stays 0.
    EXPECT_EQ(hr, S_OK);
    for (const std::string& event : record_.Events()) {
        EXPECT_NE(event, "player.startplayaudio");
        EXPECT_NE(event, "player.startplayvideo");
        EXPECT_NE(event, "player.playbackfailure");
    }
    EXPECT_EQ(record_.Events().front(), "player.preplay");
    EXPECT_EQ(engine_.Failure().type, 0);
    MSG message;
    // StartPlay took the quit to end its wait. It must be in the queue again with its exit code, 7
    // here, or the program's own message loop would not learn of it.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
}

TEST_F(PlaybackEngineTest, AStreamThatBreaksMidWayStopsPlaybackWithItsError)
{
    DWORD cookie = 0;
    // Makes the source creatable by its class id inside this process, without a registry entry.
    // The cookie is needed to take it back at the end.
    ASSERT_EQ(CoRegisterClassObject(BreakingSource::Clsid, MakeComObject<ClassFactory<BreakingSource>>().Get(),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    const std::string prefs = fixtures_.File("prefs.xml");
    // Ties the extension brk to the breaking source, so the play below must go through it.
    std::ofstream(prefs) << "<?xml version=\"1.0\"?><prefs><filetype name=\"Broken\" ext=\"brk\"><filter "
                            "name=\"Breaking Source\" clsid=\""
                         << graph_test::GuidAttribute(BreakingSource::Clsid) << "\"/></filetype></prefs>";
    const std::string item = fixtures_.File("stream.brk");
    std::ofstream(item) << "data";
    ASSERT_EQ(engine_.Start(osmOverlay, Utf8ToWide(prefs), L""), S_OK);

    ASSERT_EQ(Play(Utf8ToWide(item)), S_OK);
    // The start has succeeded by now, since the pin holds its error back until the graph runs.
    // Taking the events also empties the record, so the later check begins with the break.
    EXPECT_EQ(record_.TakeEvents(), (std::vector<std::string>{"player.preplay", "player.startplayaudio"}));
    EXPECT_TRUE(engine_test::RunNoticesUntil(window_.Get(), [&] { return engine_.IsStopped(); }));
    // Stopped as the user's stop does, then told why; the item did not just end.
    EXPECT_EQ(record_.Events(),
              (std::vector<std::string>{"player.stop", "player.nonum", "player.fullstop", "player.playbackfailure"}));
    EXPECT_EQ(engine_.Failure().type, 8);
    // The very HRESULT that FillBuffer returned must arrive here, not a general playback error.
    EXPECT_EQ(engine_.Failure().code, kBrokenData);
    CoRevokeClassObject(cookie);
}

TEST_F(PlaybackEngineTest, TheLoadingAbortEndsAnOpenStalledInItsSourceAtOnceAndTheStartEndsStopped)
{
    // The server answers the content-type request and holds back its answer to the
    // source, whose load would wait 10 s for its time-out.
    test_support::TestHttpServer server;
    ASSERT_NE(server.Port(), 0);
    server.Add(test_support::HttpReply::Ok("", "video/mp4"));
    test_support::HttpReply stalled = test_support::HttpReply::Ok("late", "video/mp4");
    // Far above the 5 s limit checked below, as is the source's own 10 s time-out, so a quick
    // return can come from the abort alone.
    stalled.stallBeforeStatus = std::chrono::seconds(60);
    server.Add(stalled);
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);

    std::thread stopper([&] {
        // Waits for the second request, the one from the source, because the first is answered at
        // once. The abort comes from another thread as this one is held in StartPlay.
        if (server.WaitForRequests(2))
            engine_.AbortLoading();
    });
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr = Play(Utf8ToWide(server.Url("/film.mp4")));
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_LT(took, std::chrono::seconds(5));
    // The server is still holding its answer back, so the open did not end because the data came.
    EXPECT_TRUE(server.IsStalling());
    EXPECT_TRUE(engine_.IsStopped());
    // Giving up the load is no failure: the type stays 0 and no failure event fires, but the full
    // stop comes exactly once.
    EXPECT_EQ(engine_.Failure().type, 0);
    const std::vector<std::string> events = record_.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "player.startplayvideo"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "player.playbackfailure"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "player.fullstop"), 1);
}

} // namespace
