// Playback control of an open media graph, its events and the services the engine
// asks of it: run, pause, seeks and skips, the rate cycles, times as text, the
// completion event taken once, the streams cycled, and what a closed graph answers.
#include "Lumaro/graph/GraphFilterNames.h"
#include "Lumaro/graph/GraphStepEvents.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/MediaGraphFixture.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/graph/sources/QuickTimeSource.h"
#include "common/Settings.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Source.h"
#include "platform/dshow/core/SourceSeeking.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/dshow/installed/DecoderInterfaces.h"
#include "platform/dshow/installed/PcmFormat.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "platform/window/WindowTypes.h"
#include "support/ColourClip.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Plays small generated clips and one synthetic sound source through MediaGraph and checks the
// effect of its playback calls, reading the rate, the picture and the window style from the
// DirectShow interfaces underneath. A graph is built by Open, or by CreateGraph followed by
// RenderFromFilter or BuildDvdGraph; it is then paused or run, and Close empties it so that the
// same object can be opened again. The host is declared before the graph that is given its
// address, so it is destroyed after it. Positions count units of 100 ns, which makes one second
// ten million.
constexpr std::int64_t kSecond = 10000000;

// Asks the seeking interface for the rate in force, independent of what GetSpeedStatus reports.
// The graph must be open, because the interface is used unchecked; a failed call leaves 0, which
// is not a rate of the cycles.
double RateOf(const MediaGraph& graph)
{
    double rate = 0;
    EXPECT_EQ(graph.Seeking()->GetRate(&rate), S_OK);
    return rate;
}

// The colour at the centre of the picture display method 0's renderer shows.
test_support::ClipColour ShownColour(MediaGraph& graph)
{
    // GetCurrentImage is called twice: with no buffer it only reports the size needed, then it
    // fills a block of that size. A failure in either call gives Other, so a colour comparison
    // fails instead of reading an empty block.
    ComPtr<IBasicVideo> video;
    LONG size = 0;
    if (FAILED(graph.Builder()->QueryInterface(IBasicVideo::Iid, reinterpret_cast<void**>(video.GetAddressOf())))
        || video->GetCurrentImage(&size, nullptr) != S_OK)
        return test_support::ClipColour::Other;
    // LONG elements keep the block aligned for the header, and the division rounds up. A 160 x 120
    // picture needs 40 + 160 * 120 * 4 = 76840 bytes, or 19210 elements; 41 bytes would take 11.
    std::vector<LONG> block((size + 3) / 4);
    if (video->GetCurrentImage(&size, block.data()) != S_OK)
        return test_support::ClipColour::Other;
    BITMAPINFOHEADER header{};
    std::memcpy(&header, block.data(), sizeof(header));
    // The rows are bottom-up; the centre is the same either way up.
    std::unique_ptr<Bitmap> picture;
    // The pixels follow the header directly. At 32 bits a pixel a row is width * 4 bytes without
    // padding, and the height loses its sign because a DIB may carry a negative one.
    if (FAILED(Bitmap::FromScan0(header.biWidth, std::abs(header.biHeight), header.biWidth * 4, PixelFormat32bppRGB,
                                 reinterpret_cast<const std::uint8_t*>(block.data()) + sizeof(header), &picture)))
        return test_support::ClipColour::Other;
    return test_support::CentreColour(*picture);
}

// A second of silence from a source that plays at any rate but 0, backwards too, as no
// sound source of the graph layer does.
class ReverseTonePin : public CSourceStream, public CSourceSeeking {
public:
    // The lock is a member, so it is constructed after the base class that gets a reference to it.
    // That base may keep the reference during construction but must not lock it yet.
    explicit ReverseTonePin(CSource& source) : CSourceStream(source, L"Out"), CSourceSeeking(seekingSection_)
    {
        // A stop equal to the duration makes the whole second the range to play.
        duration_ = stop_ = kSecond;
        MakePcmType(kLayout, type_);
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        // The seeking interface comes from the second base class, so the cast is needed to hand
        // out the right part of the object. Without this branch the graph could not reach SetRate
        // on the pin.
        if (object && riid == IMediaSeeking::Iid) {
            *object = static_cast<IMediaSeeking*>(this);
            // A pointer handed out by QueryInterface carries a reference that the caller releases.
            AddRef();
            return S_OK;
        }
        return CSourceStream::QueryInterface(riid, object);
    }
    // Both base classes bring in IUnknown methods. Forwarding to CSourceStream keeps one reference
    // count, whichever interface the caller holds.
    ULONG AddRef() override { return CSourceStream::AddRef(); }
    ULONG Release() override { return CSourceStream::Release(); }

    HRESULT SetRate(double rate) override
    {
        // Only 0 is refused. Negative rates are stored like the others, which lets the reverse
        // cycle reach -2, -4 and -8.
        if (rate == 0)
            return E_INVALIDARG;
        // This is the lock given to CSourceSeeking, so the rate is guarded by the same section as
        // the rest of the seeking state.
        CriticalSectionLock lock(seekingSection_);
        rate_ = rate;
        return S_OK;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        // The pin offers one type, at position 0. The code returned for other positions is a
        // success code that ends the enumeration.
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = type_;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        return DecidePcmBufferSize(allocator, request, type_);
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        // S_FALSE tells the streaming loop of CSourceStream that the stream is over, so the second
        // call ends it after a single sample.
        if (sent_)
            return S_FALSE;
        sent_ = true;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The sample holds at most 4410 frames, a tenth of a second at 44100 Hz: 4 bytes a frame
        // for 16 bits and two channels give 17640 bytes. A smaller buffer limits it further, so
        // the memset cannot run past the end.
        const LONG length = std::min<LONG>(sample->GetSize(), static_cast<LONG>(kLayout.BlockAlign()) * 4410);
        std::memset(data, 0, static_cast<std::size_t>(length));
        sample->SetActualDataLength(length);
        return S_OK;
    }
    HRESULT OnThreadStartPlay() override
    {
        // The flag is cleared whenever the streaming thread starts to play. Otherwise a graph
        // played again would get the end of the stream with no sample before it.
        sent_ = false;
        return S_OK;
    }

protected:
    // CSourceSeeking has these hooks for a new start, stop or rate. They need do nothing here,
    // since the one buffer of silence is the same for all positions and rates.
    HRESULT ChangeStart() override { return S_OK; }
    HRESULT ChangeStop() override { return S_OK; }
    HRESULT ChangeRate() override { return S_OK; }

private:
    static constexpr PcmLayout kLayout{false, 16, 2, 44100, 0};
    CriticalSection seekingSection_;
    CMediaType type_;
    bool sent_ = false;
};

class ReverseToneSource : public CSource {
public:
    // The pin is created with its source and handed over to it, so the source owns the pin's
    // lifetime.
    ReverseToneSource() : CSource(GUID_NULL) { AddPin(std::make_unique<ReverseTonePin>(*this)); }
};

class MediaGraphControlTest : public graph_test::MediaGraphFixture {
protected:
    // A short film: 25 pictures a second of 160 x 120 and a tone.
    std::wstring Film(const char* name, int seconds)
    {
        const std::string duration = std::to_string(seconds);
        return Clip(name,
                    "-f lavfi -i testsrc=size=160x120:rate=25:duration=" + duration
                        + " -f lavfi -i sine=frequency=440:sample_rate=8000:duration=" + duration
                        + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac");
    }
};

// Follows one film through its states in order: open, paused at one second, running to the end,
// restarted. Later checks rely on the position and the event queue left by the earlier ones.
TEST_F(MediaGraphControlTest, AFilmRunsPausesSeeksAndEndsWithOneCompletionEvent)
{
    const std::wstring path = Film("film.mp4", 2);
    graph_test::TestGraphHost host(512);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);

    std::wstring duration;
    graph.GetDurationText(&duration);
    EXPECT_EQ(duration, L"00:00:02");
    EXPECT_TRUE(graph.IsSeekable());
    long width = 0;
    long height = 0;
    ASSERT_TRUE(graph.GetPictureSize(&width, &height));
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    int percent = 0;
    EXPECT_EQ(graph.GetLoadProgress(&percent), S_OK);
    // The variable starts at 0, so -1 shows that the call wrote its answer: there is no load
    // progress to report for this local file.
    EXPECT_EQ(percent, -1);
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    // The queue must be empty before playback, or the count of completion events further down
    // would prove nothing.
    EXPECT_FALSE(graph.GetEvent(&code, &param1, &param2));

    ASSERT_TRUE(graph.Pause());
    EXPECT_TRUE(graph.IsPaused());
    // A second Pause returns false because the graph is paused already; it does not toggle back to
    // running.
    EXPECT_FALSE(graph.Pause());
    graph.SetPositions(kSecond);
    EXPECT_EQ(graph.GetCurrentPosition(), kSecond);
    std::wstring position;
    graph.GetPositionText(&position);
    EXPECT_EQ(position, L"00:00:01");

    ASSERT_TRUE(graph.Run());
    EXPECT_FALSE(graph.IsPaused());
    // StepFrame leaves a running graph alone: it keeps running to its end.
    graph.StepFrame();
    // The limit is in milliseconds. Playback goes on from one second in a film of two, so about a
    // second remains and ten leave ample room.
    ASSERT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
    int completions = 0;
    while (graph.GetEvent(&code, &param1, &param2)) {
        // The comparison adds 1 for a completion and 0 for other events that may be queued.
        // Parameters are freed for each event taken, since some codes carry allocated ones.
        completions += code == EC_COMPLETE;
        graph.FreeEventParams(code, param1, param2);
    }
    EXPECT_EQ(completions, 1);
    // The last position may fall a little short of the end: a tenth of a second is allowed, so 1.9
    // s, or 19000000 units, is enough.
    EXPECT_GE(graph.GetCurrentPosition(), 2 * kSecond - kSecond / 10);

    EXPECT_TRUE(graph.RestartAtNormalRate());
    // The restart goes back to the beginning, but the clock may have moved on by the time of the
    // query, so the check allows up to a second.
    EXPECT_LT(graph.GetCurrentPosition(), kSecond);
    graph.Close();
}

TEST_F(MediaGraphControlTest, AFrameStepOnAPausedGraphShowsTheNextFrameOnly)
{
    // Red for a second, then green: frames 23 and 24 are the last red ones at 25 a second.
    const std::string clip = fixtures_.File("colours.mp4");
    ASSERT_TRUE(test_support::MakeColourClip(clip, 3, 1, "160x120", 25, 25));
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(Utf8ToWide(clip).c_str(), L"", 0), S_OK);
    ASSERT_TRUE(graph.Pause());
    // Multiplying before dividing keeps this exact: 23 * 10000000 / 25 = 9200000, the start of
    // frame 23 at 0.92 s.
    graph.SetPositions(23 * kSecond / 25);
    OAFilterState state = State_Stopped;
    // A pause completes asynchronously. Waiting up to 20 s for S_OK makes sure the frame has
    // reached the renderer before its colour is read.
    ASSERT_EQ(graph.Control()->GetState(20000, &state), S_OK);
    // The pause shows frame 23; each step shows the frame after the one on the screen.
    EXPECT_EQ(ShownColour(graph), test_support::ClipColour::Red);
    // The steps show frames 24, 25 and 26. Green on the first step would mean a skipped frame, and
    // red on the second a repeated one, so the colour change at frame 25 checks the step size.
    for (const auto colour :
         {test_support::ClipColour::Red, test_support::ClipColour::Green, test_support::ClipColour::Green}) {
        graph.StepFrame();
        ASSERT_TRUE(graph_test::StepCompleted(graph));
        EXPECT_EQ(ShownColour(graph), colour);
        // With a time-out of 0 nothing is waited for: the graph must be back in the paused state
        // as soon as the step has completed.
        ASSERT_EQ(graph.Control()->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Paused);
    }
    graph.Close();
}

TEST_F(MediaGraphControlTest, TheVideoWindowIsAChildWindowOnceAVideoRendererIsIn)
{
    const std::wstring film = Film("film.mp4", 1);
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(film.c_str(), L"", 0), S_OK);
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(graph.Builder()->QueryInterface(IVideoWindow::Iid, reinterpret_cast<void**>(window.GetAddressOf())),
              S_OK);
    LONG style = 0;
    LONG extendedStyle = 0;
    // Both handles start at 1, so a 0 afterwards must have been written by the window.
    OAHWND owner = 1;
    OAHWND drain = 1;
    window->get_WindowStyle(&style);
    window->get_WindowStyleEx(&extendedStyle);
    window->get_Owner(&owner);
    window->get_MessageDrain(&drain);
    EXPECT_EQ(style, static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS));
    EXPECT_EQ(extendedStyle, static_cast<LONG>(WS_EX_TRANSPARENT));
    EXPECT_EQ(owner, 0) << "the graph has no owner window to give";
    EXPECT_EQ(drain, 0);
    // Clearing the style makes the next two calls distinguishable: true must leave it at 0, and
    // false must set the child style again.
    window->put_WindowStyle(0);
    EXPECT_EQ(graph.GetVideoWindow(true), S_OK);
    window->get_WindowStyle(&style);
    EXPECT_EQ(style, 0) << "not without video";
    EXPECT_EQ(graph.GetVideoWindow(false), S_OK);
    window->get_WindowStyle(&style);
    EXPECT_EQ(style, static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS));
    graph.Close();
    // With the graph closed there is no window to set up, and the call still counts as a success.
    EXPECT_EQ(graph.GetVideoWindow(false), S_OK);

    // Sound alone has no video renderer, whose window could not be reached.
    const std::wstring tone =
        Clip("tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3 -c:a pcm_s16le");
    ASSERT_EQ(graph.Open(tone.c_str(), L"", 0), S_OK);
    EXPECT_EQ(graph.GetVideoWindow(false), S_OK);
    graph.Close();
}

TEST_F(MediaGraphControlTest, SkipsStayBetweenTheStartAndOneSecondBeforeTheEnd)
{
    const std::wstring path =
        Clip("tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=12 -c:a pcm_s16le");
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);
    // A paused graph keeps its position still, which is what allows the exact comparisons below.
    ASSERT_TRUE(graph.Pause());
    // The clip lasts 12 s, so the upper limit is 11 s: 2 + 30 is cut to 11, and 10 - 30 is raised
    // to 0. Both skips are called in each case, and the one with a count of 0 has no effect.
    const struct {
        std::int64_t from;
        int forward;
        int back;
        std::int64_t to;
    } cases[] = {
        {2 * kSecond, 30, 0, 11 * kSecond},
        {10 * kSecond, 0, 30, 0},
        {4 * kSecond, 3, 0, 7 * kSecond},
        {4 * kSecond, 0, 3, 1 * kSecond},
        // No skip for a count of 0 or less.
        {4 * kSecond, -5, 0, 4 * kSecond},
        {4 * kSecond, 0, 0, 4 * kSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from / kSecond);
        graph.SetPositions(c.from);
        graph.SkipForward(c.forward);
        graph.SkipBack(c.back);
        EXPECT_EQ(graph.GetCurrentPosition(), c.to);
    }
    graph.Close();
}

TEST_F(MediaGraphControlTest, TheRateCyclesStepThroughTheirRatesAndFallBackToNormal)
{
    const std::wstring movie = Film("film.mov", 1);
    graph_test::TestGraphHost host(512);
    // The QuickTime source plays at any forward rate.
    host.LoadPrefs(fixtures_.File("prefs.xml"),
                   "<filetype name=\"Movie\" ext=\"mov\"><filter name=\"QuickTime Source\" clsid=\""
                       + graph_test::GuidAttribute(QuickTimeSource::Clsid) + "\"/></filetype>");
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(movie.c_str(), L"", 0), S_OK);
    ASSERT_TRUE(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"Source"));
    ASSERT_TRUE(graph.Pause());

    int status = -1;
    graph.GetSpeedStatus(&status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(graph.IsRateChanged());
    // The rate doubles with each step and the fourth step wraps from 8 to normal speed. The status
    // is a code, not the rate: 2, 3 and 4 for the fast rates, 0 for normal. Powers of two are
    // exact in a double, so the rates can be compared for equality.
    const struct {
        double rate;
        int status;
    } fastSteps[] = {{2, 2}, {4, 3}, {8, 4}, {1, 0}};
    for (const auto& step : fastSteps) {
        graph.StepFastRate(true);
        EXPECT_EQ(RateOf(graph), step.rate);
        graph.GetSpeedStatus(&status);
        EXPECT_EQ(status, step.status);
    }
    // The slow cycle halves the rate down to an eighth, then wraps to normal in the same way, with
    // status codes of its own.
    const struct {
        double rate;
        int status;
    } slowSteps[] = {{0.5, 8}, {0.25, 9}, {0.125, 10}, {1, 0}};
    for (const auto& step : slowSteps) {
        graph.StepSlowRate();
        EXPECT_EQ(RateOf(graph), step.rate);
        graph.GetSpeedStatus(&status);
        EXPECT_EQ(status, step.status);
    }
    // The graph is at half speed when the fast step comes, and that step gives 2, not 1: changing
    // cycles begins the new one at its first rate.
    graph.StepSlowRate();
    EXPECT_TRUE(graph.IsRateChanged());
    EXPECT_TRUE(graph.StepFastRate(true));
    EXPECT_EQ(RateOf(graph), 2);
    // The result tells whether there was a changed rate to reset, so the second call returns
    // false.
    EXPECT_TRUE(graph.ResetPlaybackRate());
    EXPECT_FALSE(graph.ResetPlaybackRate());
    // Reverse play is refused by the source: the step ends at normal speed.
    EXPECT_FALSE(graph.StepFastRate(false));
    EXPECT_EQ(RateOf(graph), 1);
    graph.Close();

    // The demultiplexer plays a film at every rate of the cycles, backwards too.
    const std::wstring film = Film("film.mp4", 1);
    ASSERT_EQ(graph.Open(film.c_str(), L"", 0), S_OK);
    ASSERT_TRUE(graph.Pause());
    for (const double rate : {2.0, 4.0, 8.0}) {
        EXPECT_TRUE(graph.StepFastRate(true));
        EXPECT_EQ(RateOf(graph), rate);
    }
    // The change of cycle is repeated from the far end: 8 goes straight to 0.5, and a reverse step
    // from there goes straight to -2.
    EXPECT_TRUE(graph.StepSlowRate());
    EXPECT_EQ(RateOf(graph), 0.5);
    EXPECT_TRUE(graph.StepFastRate(false));
    EXPECT_EQ(RateOf(graph), -2);
    graph.Close();
}

TEST_F(MediaGraphControlTest, AFilmPlaysFastToItsEndAndBackwardsToItsStart)
{
    const std::wstring film = Film("film.mp4", 2);
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(film.c_str(), L"", 0), S_OK);
    ASSERT_TRUE(graph.Run());
    // The rate is changed while the graph runs, and the completion event must still arrive.
    ASSERT_TRUE(graph.StepFastRate(true));
    LONG code = 0;
    ASSERT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // A new rate goes on from the position reached, here backwards from one second.
    ASSERT_TRUE(graph.Pause());
    graph.SetPositions(kSecond);
    ASSERT_TRUE(graph.StepFastRate(false));
    EXPECT_EQ(graph.GetCurrentPosition(), kSecond);
    ASSERT_TRUE(graph.Run());
    ASSERT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // Playing backwards ends at the start of the film, and the position must then be exactly 0.
    EXPECT_EQ(graph.GetCurrentPosition(), 0);
    graph.Close();
}

TEST_F(MediaGraphControlTest, TheReverseCycleReportsItsSpeedsWhereTheSourcePlaysBackwards)
{
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0x8002, false);
    // Open would choose a source for a file. Here the graph is created empty, so that the test's
    // own source can be added and rendered.
    ASSERT_EQ(graph.CreateGraph(), S_OK);
    ComPtr<ReverseToneSource> source = MakeComObject<ReverseToneSource>();
    ASSERT_EQ(graph.Builder()->AddFilter(source.Get(), L"Tone"), S_OK);
    ASSERT_EQ(graph.RenderFromFilter(source.Get()), S_OK);
    ASSERT_TRUE(graph.Pause());
    const struct {
        double rate;
        int status;
    } reverseSteps[] = {{-2, 5}, {-4, 6}, {-8, 7}, {1, 0}};
    // The fourth step wraps from -8 to normal speed and still returns true, unlike a step that
    // ends at normal speed because the source refused the rate.
    for (const auto& step : reverseSteps) {
        EXPECT_TRUE(graph.StepFastRate(false));
        EXPECT_EQ(RateOf(graph), step.rate);
        int status = -1;
        graph.GetSpeedStatus(&status);
        EXPECT_EQ(status, step.status);
    }
    // From fast forward the reverse cycle starts again at twice normal speed.
    graph.StepFastRate(true);
    graph.StepFastRate(false);
    EXPECT_EQ(RateOf(graph), -2);
    EXPECT_TRUE(graph.IsRateChanged());
    graph.Close();
}

TEST_F(MediaGraphControlTest, TimesAreWrittenAsHoursMinutesAndSeconds)
{
    // The input is whole seconds, not 100 ns units. 3725 = 3600 + 2 * 60 + 5 gives 01:02:05, and
    // 360000 is 100 hours: the hours neither wrap after a day nor lose their third digit.
    const struct {
        std::int64_t seconds;
        const wchar_t* text;
    } cases[] = {{0, L"00:00:00"}, {3725, L"01:02:05"}, {59, L"00:00:59"}, {360000, L"100:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatSeconds(c.seconds), c.text);
}

TEST_F(MediaGraphControlTest, AClosedGraphAnswersNothingAndChangesNothing)
{
    graph_test::TestGraphHost host(256);
    // This graph is never opened, so the calls below must cope without a filter graph behind them.
    MediaGraph graph(&host, 0x8002, false);
    EXPECT_FALSE(graph.Run());
    EXPECT_FALSE(graph.Pause());
    EXPECT_FALSE(graph.RestartAtNormalRate());
    EXPECT_FALSE(graph.ResetPlaybackRate());
    EXPECT_FALSE(graph.StepFastRate(true));
    EXPECT_FALSE(graph.StepSlowRate());
    EXPECT_FALSE(graph.IsRateChanged());
    EXPECT_FALSE(graph.IsSeekable());
    graph.SetPositions(kSecond);
    graph.SkipForward(10);
    graph.SkipBack(10);
    graph.SeekToCurrentPosition();
    graph.StepFrame();
    graph.NextAudioStream();
    graph.NextSubtitleStream();
    EXPECT_EQ(graph.GetCurrentPosition(), 0);
    // Starting values such as 42 and "kept" show that these getters leave their output untouched
    // when there is nothing to report. GetLoadProgress below differs: it succeeds and writes -1.
    int status = 42;
    graph.GetSpeedStatus(&status);
    EXPECT_EQ(status, 42);
    std::wstring text = L"kept";
    graph.GetPositionText(&text);
    graph.GetDurationText(&text);
    graph.GetSubtitleStreamName(&text);
    EXPECT_EQ(text, L"kept");
    long width = 7;
    // One variable serves as both outputs, so a write to either would change the 7.
    EXPECT_FALSE(graph.GetPictureSize(&width, &width));
    EXPECT_EQ(width, 7);
    int percent = 0;
    EXPECT_EQ(graph.GetLoadProgress(&percent), S_OK);
    EXPECT_EQ(percent, -1);
    LONG code = 0;
    LONG_PTR param = 0;
    EXPECT_FALSE(graph.GetEvent(&code, &param, &param));
    IMpegAudioDecoder* decoder = nullptr;
    graph.FindFilterWithInterface(&decoder);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_EQ(graph.EnsureFailureName(), nullptr);
    graph.Close();
}

TEST_F(MediaGraphControlTest, AnUnreadableFileOfAKnownTypeFailsUnderItsTypeName)
{
    const std::string path = fixtures_.File("noise.xyz");
    // A block of one repeated byte has no structure a demultiplexer could recognise, so only the
    // extension ties the file to its type in the preferences.
    std::ofstream(path, std::ios::binary) << std::string(4096, '\x5a');
    graph_test::TestGraphHost host(256);
    host.LoadPrefs(fixtures_.File("prefs.xml"),
                   "<filetype name=\"Noise\" ext=\"xyz\" url=\"http://127.0.0.1/noise\"/>");
    MediaGraph graph(&host, 0x8002, false);
    EXPECT_TRUE(FAILED(graph.Open(Utf8ToWide(path).c_str(), L"", 0)));
    PlaybackFailure failure;
    graph.GetFailure(&failure);
    // The failure record carries type 1 and the url attribute of the matching file type entry.
    EXPECT_EQ(failure.type, 1);
    EXPECT_EQ(failure.url, L"http://127.0.0.1/noise");
    ASSERT_NE(graph.EnsureFailureName(), nullptr);
    EXPECT_STREQ(graph.EnsureFailureName(), L"Noise");
    graph.Close();
}

TEST_F(MediaGraphControlTest, TheMpegAudioDecoderIsFoundWhereOneDecodes)
{
    // The trailing space separates these arguments from the codec options appended in the table.
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3 ";
    const struct {
        const char* file;
        std::string arguments;
        bool found;
    } cases[] = {
        {"tone.mp3", tone + "-c:a libmp3lame", true},
        {"tone.wav", tone + "-c:a pcm_s16le", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring path = Clip(c.file, c.arguments);
        graph_test::TestGraphHost host(0);
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);
        IMpegAudioDecoder* decoder = nullptr;
        // The interface wanted is deduced from the pointer's type. A pointer that is found carries
        // a reference for the caller, which has to be released before the graph is closed.
        graph.FindFilterWithInterface(&decoder);
        EXPECT_EQ(decoder != nullptr, c.found);
        if (decoder)
            decoder->Release();
        graph.Close();
    }
}

TEST_F(MediaGraphControlTest, ADvdGraphRendersTheCallersFilterAndAddsNoSource)
{
    const std::wstring path =
        Clip("tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3 -c:a pcm_s16le");
    graph_test::TestGraphHost host(256);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.CreateGraph(), S_OK);
    ComPtr<IBaseFilter> navigator;
    // The name is only a label: the filter added is the ordinary source for the file.
    // BuildDvdGraph therefore has to work from the filter it is given and cannot depend on a real
    // DVD navigator.
    ASSERT_TRUE(SUCCEEDED(graph.Builder()->AddSourceFilter(path.c_str(), L"DVD Navigator", navigator.GetAddressOf())));
    EXPECT_EQ(graph.BuildDvdGraph(navigator.Get()), S_OK);
    const std::vector<std::wstring> names = graph_test::FilterNames(graph.Builder());
    EXPECT_TRUE(graph_test::HasFilterNamed(names, L"DVD Navigator"));
    EXPECT_TRUE(graph_test::HasFilterNamed(names, L"Audio Renderer"));
    // No filter is called "Source", the name that Open gives to the one it adds, so the sound
    // comes from the caller's filter alone.
    EXPECT_FALSE(graph_test::HasFilterNamed(names, L"Source"));
    graph.Close();
}

TEST_F(MediaGraphControlTest, TheStreamCyclesPassThroughEveryStreamAndSubtitlesOff)
{
    const std::string subtitles = fixtures_.File("words.srt");
    std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:00,200\nWords\n";
    // Mapping each input twice gives two sound and two subtitle streams from one of each. Only the
    // sound streams get a language, English for index 0 and German for index 1, and the preference
    // cases at the end depend on that order.
    const std::wstring path = Clip("two.mkv",
                                   "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3 -i '" + subtitles
                                       + "' -map 0:a -map 0:a -map 1:s -map 1:s -c:a pcm_s16le -c:s srt"
                                         " -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger");
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);
    ASSERT_EQ(graph.AudioStreams().size(), 2u);
    ASSERT_EQ(graph.SubtitleStreams().size(), 2u);
    // Without preferred languages the first stream of each kind plays.
    EXPECT_EQ(graph.CurrentAudioStream(), 0);
    EXPECT_EQ(graph.CurrentSubtitleStream(), 0);
    std::wstring name;
    graph.GetAudioStreamName(&name);
    EXPECT_TRUE(name.starts_with(L"1. ")) << WideToUtf8(name);

    // Starting from stream 0, the first call selects 1 and the second goes past the last stream to
    // -1, which means subtitles off.
    graph.NextSubtitleStream();
    graph.NextSubtitleStream();
    EXPECT_EQ(graph.CurrentSubtitleStream(), -1);
    graph.GetSubtitleStreamName(&name);
    EXPECT_EQ(name, L"$subtitleoff$");
    for (const int expected : {0, 1, -1}) {
        graph.NextSubtitleStream();
        EXPECT_EQ(graph.CurrentSubtitleStream(), expected);
    }
    // The sound cycle has no off position: after stream 1 it returns straight to 0.
    for (const int expected : {1, 0}) {
        graph.NextAudioStream();
        EXPECT_EQ(graph.CurrentAudioStream(), expected);
    }
    graph.Close();
    // Close empties both lists, so a later Open does not add its streams to old ones.
    EXPECT_TRUE(graph.AudioStreams().empty());
    EXPECT_TRUE(graph.SubtitleStreams().empty());

    // The preferred language: the stream of its exact LCID, else the first of its
    // language (German of Austria finds the stream tagged German), else the first.
    const struct {
        DWORD preferred;
        int chosen;
    } preferences[] = {{0x0409, 0}, {0x0407, 1}, {0x0C07, 1}, {0x0411, 0}};
    for (const auto& preference : preferences) {
        SCOPED_TRACE(preference.preferred);
        // The preference is stored before Open because the stream is chosen while the graph is
        // built. Reopening the same object must pick up the new value.
        ASSERT_EQ(Settings::SetMachineValue(L"LCIDAudio", REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&preference.preferred), sizeof(DWORD)),
                  ERROR_SUCCESS);
        ASSERT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);
        EXPECT_EQ(graph.CurrentAudioStream(), preference.chosen);
        graph.Close();
    }
}

} // namespace
