/*
 * Exercises the filter graph from naming and connecting filters to streaming, seeking, events and
 * building with installed filters. Most cases put a numbered source, sometimes a counting
 * transform, and a null renderer into the fixture's graph, connect their pins and run it. Time
 * comes from a manual clock, so a sample that is not yet due waits until the test advances it. The
 * tests then wait for a number of rendered samples and compare their times, the reports that went
 * upstream, or a journal of state changes. The last case uses no fixture and creates the
 * registered classes through COM.
 */
#include "platform/com/ClassFactory.h"
#include "platform/com/ComIdentity.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/GraphTestHelpers.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/Clock.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowTestHelpers.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace graph_test;

namespace {
// Lies in the range from WM_APP on, which the system leaves to applications.
constexpr UINT kGraphMessage = 0x8002;

class GraphTest : public ::testing::Test {
protected:
    // GoogleTest calls this after the members are built, so the graph already exists when the
    // manual clock becomes the current one.
    void SetUp() override { SetCurrentClock(&clock_); }
    void TearDown() override
    {
        // The graph is released while the manual clock is still current. Left to the destructor,
        // it would go only after the clock had been reset.
        graph_ = nullptr;
        SetCurrentClock(nullptr);
    }

    // Takes any success code, because a name already in use gives VFW_S_DUPLICATE_NAME and some
    // tests add two filters under one name. Returns the filter in its own type, so the test can
    // call more than IBaseFilter offers.
    template <class T>
    ComPtr<T> Add(ComPtr<T> filter, const wchar_t* name)
    {
        EXPECT_TRUE(SUCCEEDED(graph_->AddFilter(filter.Get(), name)));
        return filter;
    }

    // Passes no media type, so the pins negotiate one. A failed assertion leaves this helper only;
    // the calling test goes on.
    void Connect(IBaseFilter* from, const wchar_t* outName, IBaseFilter* to, const wchar_t* inName)
    {
        ASSERT_EQ(graph_->ConnectDirect(PinOf(from, outName).Get(), PinOf(to, inName).Get(), nullptr), S_OK);
    }

    // Every event that waits, in order.
    std::vector<LONG> TakeEvents()
    {
        std::vector<LONG> codes;
        LONG code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        // The zero timeout ends the loop as soon as the queue is empty. Each event's parameters
        // are freed once its code is stored, as GetEvent requires.
        while (graph_->GetEvent(&code, &first, &second, 0) == S_OK) {
            codes.push_back(code);
            graph_->FreeEventParams(code, first, second);
        }
        return codes;
    }

    // The first graph writes the media type rows into the machine hive.
    folder_test::IsolatedFolders folders_;
    // Stands still until Advance is called, which takes milliseconds. It is declared before the
    // graph and so outlives it.
    ManualClock clock_;
    // Filters are given a pointer to this, so it too comes before the graph and is destroyed after
    // it.
    Journal journal_;
    ComPtr<CFilterGraph> graph_ = MakeComObject<CFilterGraph>();
};

// The second Splitter gets a number after its name, and the unnamed filter gets a number alone.
// The lookup by the plain name must still find the first one.
TEST_F(GraphTest, NamesAreMadeUniqueAndTheNewestFilterIsEnumeratedFirst)
{
    auto first = MakeComObject<NullRenderer>();
    auto second = MakeComObject<NullRenderer>();
    auto unnamed = MakeComObject<NullRenderer>();
    ASSERT_EQ(graph_->AddFilter(first.Get(), L"Splitter"), S_OK);
    ASSERT_EQ(graph_->AddFilter(second.Get(), L"Splitter"), VFW_S_DUPLICATE_NAME);
    ASSERT_EQ(graph_->AddFilter(unnamed.Get(), nullptr), S_OK);
    // A filter already in the graph is refused even under a new name.
    EXPECT_EQ(graph_->AddFilter(first.Get(), L"Again"), E_INVALIDARG);

    EXPECT_EQ(second->Name(), L"Splitter 0001");
    EXPECT_EQ(unnamed->Name(), L"0001");
    ComPtr<IBaseFilter> found;
    ASSERT_EQ(graph_->FindFilterByName(L"Splitter", found.GetAddressOf()), S_OK);
    // One object can have several interface pointers with different addresses, so the comparison
    // is by COM identity. The cast settles which base interface is passed.
    EXPECT_TRUE(IsSameObject(found.Get(), static_cast<IBaseFilter*>(first.Get())));

    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(graph_->EnumFilters(filters.GetAddressOf()), S_OK);
    std::vector<ComPtr<IBaseFilter>> order;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK)
        order.push_back(filter);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_TRUE(IsSameObject(order[0].Get(), static_cast<IBaseFilter*>(unnamed.Get())));
    EXPECT_TRUE(IsSameObject(order[1].Get(), static_cast<IBaseFilter*>(second.Get())));
    EXPECT_TRUE(IsSameObject(order[2].Get(), static_cast<IBaseFilter*>(first.Get())));

    ASSERT_EQ(graph_->RemoveFilter(first.Get()), S_OK);
    EXPECT_EQ(graph_->FindFilterByName(L"Splitter", found.ReleaseAndGetAddressOf()), VFW_E_NOT_FOUND);
    // Removal also has to clear the filter's link back to the graph.
    EXPECT_EQ(first->Graph(), nullptr);
}

// Only the renderer is removed, yet the source that stays behind must be left unconnected as well.
TEST_F(GraphTest, RemoveFilterDisconnectsBothSides)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 3), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    Connect(source.Get(), L"Out", renderer.Get(), L"In");
    ASSERT_EQ(graph_->RemoveFilter(renderer.Get()), S_OK);
    ComPtr<IPin> partner;
    EXPECT_EQ(source->Pin().ConnectedTo(partner.GetAddressOf()), VFW_E_NOT_CONNECTED);
    EXPECT_FALSE(renderer->Input().IsConnected());
}

// In the first case the output offers C, B, A and the input accepts A and B. C is refused and B is
// the next offer, so B wins although the renderer lists A first.
TEST_F(GraphTest, ConnectDirectWithoutATypeTakesTheOutputsTypesFirst)
{
    struct Case {
        const char* what;
        std::vector<GUID> offered;
        std::vector<GUID> accepted;
        HRESULT result;
        GUID chosen;
    };
    const Case cases[] = {
        {"the output's first type both accept",
         {kSubtypeC, kSubtypeB, kSubtypeA},
         {kSubtypeA, kSubtypeB},
         S_OK,
         kSubtypeB},
        {"only one common type", {kSubtypeA, kSubtypeC}, {kSubtypeC}, S_OK, kSubtypeC},
        {"no common type", {kSubtypeA}, {kSubtypeB}, VFW_E_NO_ACCEPTABLE_TYPES, GUID_NULL},
    };
    for (const Case& c : cases) {
        // A new graph for each case, so that filters and names from the last one do not carry
        // over.
        graph_ = MakeComObject<CFilterGraph>();
        auto source = Add(MakeComObject<NumberedSource>(L"Source", c.offered, 3), L"Source");
        auto renderer = Add(MakeComObject<NullRenderer>(c.accepted), L"Renderer");
        EXPECT_EQ(graph_->ConnectDirect(PinOf(source.Get(), L"Out").Get(), PinOf(renderer.Get(), L"In").Get(), nullptr),
                  c.result)
            << c.what;
        // After a refused connection the pin has no type to give, and the expected subtype is the
        // null one.
        CMediaType type;
        source->Pin().ConnectionMediaType(&type);
        EXPECT_EQ(type.subtype, c.chosen) << c.what;
    }
}

TEST_F(GraphTest, ConnectDirectWithATypeTriesOnlyThatType)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA, kSubtypeB}, 3), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(std::vector<GUID>{kSubtypeA, kSubtypeB}), L"Renderer");
    IPin* out = PinOf(source.Get(), L"Out").Get();
    IPin* in = PinOf(renderer.Get(), L"In").Get();
    // Neither side lists this type. Both share A and B, so a graph that fell back on its own
    // negotiation would connect here, and the test would notice.
    CMediaType wanted = VideoType(kSubtypeC);
    EXPECT_TRUE(FAILED(graph_->ConnectDirect(out, in, &wanted)));
    EXPECT_FALSE(source->Pin().IsConnected());
    wanted = VideoType(kSubtypeB);
    ASSERT_EQ(graph_->ConnectDirect(out, in, &wanted), S_OK);
    EXPECT_EQ(renderer->Input().CurrentMediaType().subtype, kSubtypeB);
    // Connected pins are refused even for the type they already use.
    EXPECT_EQ(graph_->ConnectDirect(out, in, &wanted), VFW_E_ALREADY_CONNECTED);
}

// State changes start at the renderer and end at the source, so a filter is ready to receive
// before the one upstream begins to send.
TEST_F(GraphTest, StateChangesReachTheFiltersInUpstreamOrder)
{
    // Added source first, so that the order does not simply follow the list.
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 3, &journal_), L"Source");
    auto transform = Add(MakeComObject<CountingTransform>(&journal_), L"Transform");
    auto renderer = Add(MakeComObject<NullRenderer>(std::vector<GUID>{kSubtypeA}, L"Renderer", &journal_), L"Renderer");
    Connect(source.Get(), L"Out", transform.Get(), L"XForm In");
    Connect(transform.Get(), L"XForm Out", renderer.Get(), L"In");

    ASSERT_EQ(graph_->Pause(), S_OK);
    ASSERT_EQ(graph_->Run(), S_OK);
    ASSERT_EQ(graph_->Stop(), S_OK);
    // Nine entries: three calls in turn, each reaching the three filters from the renderer up.
    std::vector<std::wstring> expected = {
        L"Renderer:Pause", L"Transform:Pause", L"Source:Pause",   L"Renderer:Run", L"Transform:Run",
        L"Source:Run",     L"Renderer:Stop",   L"Transform:Stop", L"Source:Stop",
    };
    EXPECT_EQ(journal_.Entries(), expected);
}

// A pause is complete only when the renderer holds a sample. Until then GetState reports the
// paused state together with an intermediate result.
TEST_F(GraphTest, GetStateIsIntermediateUntilTheRendererHasItsFirstSample)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 5), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    Connect(source.Get(), L"Out", renderer.Get(), L"In");
    // Set before Pause, so no sample can slip through ahead of the first GetState.
    source->Pin().HoldSamples();

    ASSERT_EQ(graph_->Pause(), S_OK);
    OAFilterState state = -1;
    EXPECT_EQ(graph_->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(state, State_Paused);

    source->Pin().ReleaseSamples(1);
    // The sample has to travel to the renderer first, so this call may wait up to 20 seconds
    // instead of polling once.
    EXPECT_EQ(graph_->GetState(20000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    // Paused, the first sample is held and nothing is rendered yet.
    EXPECT_TRUE(renderer->Samples().empty());
    ASSERT_EQ(graph_->Stop(), S_OK);
}

// Follows five samples through the whole chain. The two waits split the run into the one sample
// that is on time and the four that the clock jump makes late.
TEST_F(GraphTest, RunningDeliversEverySampleThenOneCompleteAndReportsLateness)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 5), L"Source");
    auto transform = Add(MakeComObject<CountingTransform>(), L"Transform");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    Connect(source.Get(), L"Out", transform.Get(), L"XForm In");
    Connect(transform.Get(), L"XForm Out", renderer.Get(), L"In");

    ASSERT_EQ(graph_->Run(), S_OK);
    // Sample 0 is due at once; the rest wait for the clock.
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 1; }));
    // Half a second later every remaining sample is late.
    clock_.Advance(500);
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 5; }));

    auto samples = renderer->Samples();
    // Times advance by one frame per sample, and the first sample alone is marked as a
    // discontinuity.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(samples[i].number, i);
        EXPECT_EQ(samples[i].start, i * kFrame);
        EXPECT_EQ(samples[i].discontinuity, i == 0);
    }
    EXPECT_EQ(transform->Count(), 5);
    // Five samples give four reports, because sample 0 was not late. The reports are read at the
    // source, so they have passed up through the transform.
    auto lateness = source->Pin().Lateness();
    ASSERT_EQ(lateness.size(), 4u);
    // Sample 1 was due at 10 ms of stream time and rendered at 500 ms.
    EXPECT_EQ(lateness[0], 5000000 - kFrame);
    ASSERT_EQ(graph_->Stop(), S_OK);
}
}

namespace {
// Takes quality reports in place of the pin upstream; not counted, as a sink is not.
class RecordingQualitySink final : public IQualityControl {
public:
    // Gives out the pointer without counting, in keeping with the constant counts below.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (riid != IUnknown::Iid && riid != IQualityControl::Iid)
            return E_NOINTERFACE;
        *object = static_cast<IQualityControl*>(this);
        return S_OK;
    }
    // The scope of the test owns this object, not its holders. Whoever keeps a pointer has to let
    // go before that scope ends.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // Nothing guards the vector, so the test reads it after the graph has stopped.
    HRESULT Notify(IBaseFilter*, Quality quality) override
    {
        lateness.push_back(quality.Late);
        return S_OK;
    }
    HRESULT SetSink(IQualityControl*) override { return E_NOTIMPL; }

    std::vector<REFERENCE_TIME> lateness;
};

TEST_F(GraphTest, ARenderersLatenessGoesToTheSinkOfItsInputPinInsteadOfUpstream)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 3), L"Source");
    auto transform = Add(MakeComObject<CountingTransform>(), L"Transform");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    // An in-place transform's output connects only once its input has.
    EXPECT_EQ(
        graph_->ConnectDirect(PinOf(transform.Get(), L"XForm Out").Get(), PinOf(renderer.Get(), L"In").Get(), nullptr),
        E_UNEXPECTED);
    Connect(source.Get(), L"Out", transform.Get(), L"XForm In");
    Connect(transform.Get(), L"XForm Out", renderer.Get(), L"In");
    RecordingQualitySink sink;
    ComPtr<IQualityControl> input;
    ASSERT_EQ(PinOf(renderer.Get(), L"In").As(&input), S_OK);
    ASSERT_EQ(input->SetSink(&sink), S_OK);

    ASSERT_EQ(graph_->Run(), S_OK);
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 1; }));
    clock_.Advance(500);
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 3; }));
    ASSERT_EQ(graph_->Stop(), S_OK);
    // Samples 1 and 2 were due at 10 and 20 ms and were rendered at 500 ms. In units of 100 ns
    // that is 4,900,000 and 4,800,000 late. Sample 0 was on time and left no entry.
    EXPECT_EQ(sink.lateness, (std::vector<REFERENCE_TIME>{5000000 - kFrame, 5000000 - 2 * kFrame}));
    EXPECT_TRUE(source->Pin().Lateness().empty());
    // The sink is declared after the renderer and is destroyed first, so the pin must drop its
    // pointer here.
    input->SetSink(nullptr);
}

// Seeks while the graph runs and the renderer is waiting on a sample. One flush has to clear that
// wait, and streaming resumes from the new position without a call to Run.
TEST_F(GraphTest, SetPositionsFlushesAndRestartsWithANewSegment)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 100), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    Connect(source.Get(), L"Out", renderer.Get(), L"In");
    ASSERT_EQ(graph_->Run(), S_OK);
    // Sample 0 plays; sample 1 waits for the clock, which does not move.
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 1; }));

    // Fifty frames of 10 ms are 500 ms, or 5,000,000 units. The stop position is left alone, which
    // is why its pointer may be null.
    LONGLONG position = 50 * kFrame;
    ASSERT_EQ(graph_->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 2; }));
    auto samples = renderer->Samples();
    EXPECT_EQ(renderer->Flushes(), 1);
    // Sample 50 is the first of a new segment, so its own start time is 0 and its place in the
    // stream is held by the segment start.
    EXPECT_EQ(samples[1].number, 50);
    EXPECT_EQ(samples[1].start, 0);
    EXPECT_TRUE(samples[1].discontinuity);
    EXPECT_EQ(samples[1].segmentStart, 50 * kFrame);
    // The clock has not moved since the seek, so the position is exactly the one that was set.
    LONGLONG current = 0;
    ASSERT_EQ(graph_->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, 50 * kFrame);
    ASSERT_EQ(graph_->Stop(), S_OK);
}

// The graph is asked for duration, rate and position, but here the source is the filter that knows
// them, so each request has to cross the transform. The duration is 100 frames of 10 ms, which is
// one second.
TEST_F(GraphTest, SeeksAndRatesPassThroughATransformToTheSource)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 100), L"Source");
    auto transform = Add(MakeComObject<CountingTransform>(), L"Transform");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    Connect(source.Get(), L"Out", transform.Get(), L"XForm In");
    Connect(transform.Get(), L"XForm Out", renderer.Get(), L"In");
    LONGLONG duration = 0;
    ASSERT_EQ(graph_->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 100 * kFrame);
    ASSERT_EQ(graph_->SetRate(2.0), S_OK);
    double rate = 0;
    source->Pin().GetRate(&rate);
    EXPECT_EQ(rate, 2.0);
    ASSERT_EQ(graph_->Run(), S_OK);
    // Sample 0 plays; sample 1 waits for the clock, which does not move.
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 1; }));
    LONGLONG position = 50 * kFrame;
    ASSERT_EQ(graph_->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 2; }));
    EXPECT_EQ(renderer->Samples()[1].number, 50);
    ASSERT_EQ(graph_->Stop(), S_OK);
}

// At rate 2 a frame lasts half as long. Sample 3 would run from 300,000 to 400,000 units and is
// delivered as 150,000 to 200,000.
TEST_F(GraphTest, SetRateDividesTheDeliveredTimes)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 4), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    Connect(source.Get(), L"Out", renderer.Get(), L"In");
    ASSERT_EQ(graph_->SetRate(2.0), S_OK);
    ASSERT_EQ(graph_->Run(), S_OK);
    // One second lies far beyond the last due time, so the four samples come through without
    // another step of the clock.
    clock_.Advance(1000);
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 4; }));
    auto samples = renderer->Samples();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(samples[i].start, i * kFrame / 2);
        EXPECT_EQ(samples[i].stop, (i + 1) * kFrame / 2);
    }
    double rate = 0;
    ASSERT_EQ(graph_->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 2.0);
    ASSERT_EQ(graph_->Stop(), S_OK);
}

// A new rate must not move the position. The old segment ends where it had come to, and the new
// one begins there with times that count from 0 again.
TEST_F(GraphTest, ARateChangeGoesOnFromThePositionReached)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 100), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    Connect(source.Get(), L"Out", renderer.Get(), L"In");
    ASSERT_EQ(graph_->Run(), S_OK);
    // After 100 ms at rate 1 the samples due at 0, 10 and so on up to 100 ms have played: eleven
    // of them, numbered 0 to 10.
    clock_.Advance(100);
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 11; }));

    ASSERT_EQ(graph_->SetRate(2.0), S_OK);
    LONGLONG current = 0;
    ASSERT_EQ(graph_->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, 10 * kFrame);
    // The source starts a segment at the new rate where the old one had come to.
    const auto restarted = [](const auto& samples) {
        return std::any_of(samples.begin(), samples.end(),
                           [](const RenderedSample& sample) { return sample.segmentStart == 10 * kFrame; });
    };
    ASSERT_TRUE(renderer->WaitFor(restarted));
    const auto samples = renderer->Samples();
    // Sample 10 was also the last one of the old segment, so the search goes by segment start; a
    // search by number would find the earlier copy.
    const RenderedSample first = *std::find_if(samples.begin(), samples.end(), [](const RenderedSample& sample) {
        return sample.segmentStart == 10 * kFrame;
    });
    EXPECT_EQ(first.number, 10);
    EXPECT_EQ(first.start, 0);
    // Another 50 ms at rate 2 covers 100 ms of media, which is ten frames on top of the ten
    // already played.
    clock_.Advance(50);
    ASSERT_EQ(graph_->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, 20 * kFrame);
    ASSERT_EQ(graph_->Stop(), S_OK);
}

// A refusal by one filter fails the whole change, and both the graph and the source keep the rate
// of 1.
TEST_F(GraphTest, SetRateIsRefusedWhenAFilterRefuses)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 4), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    Connect(source.Get(), L"Out", renderer.Get(), L"In");
    source->Pin().RefuseRates();
    EXPECT_TRUE(FAILED(graph_->SetRate(2.0)));
    // Starts at 0, so the expected 1.0 can only have come from the graph.
    double rate = 0;
    graph_->GetRate(&rate);
    EXPECT_EQ(rate, 1.0);
    source->Pin().GetRate(&rate);
    EXPECT_EQ(rate, 1.0);
    // A zero rate is turned down as an argument; delivered times are divided by the rate, so it
    // has no meaning there.
    EXPECT_EQ(graph_->SetRate(0.0), E_INVALIDARG);
}

// Two separate chains of two and three samples run in one graph. Each renderer reaches its own
// end, but the application must hear of a single completion, both in the event queue and at the
// window.
TEST_F(GraphTest, CompleteComesOnceAfterEveryRendererEndedAndReachesTheWindow)
{
    auto first = Add(MakeComObject<NumberedSource>(L"First", std::vector<GUID>{kSubtypeA}, 2), L"First");
    auto second = Add(MakeComObject<NumberedSource>(L"Second", std::vector<GUID>{kSubtypeA}, 3), L"Second");
    auto firstRenderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    auto secondRenderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    Connect(first.Get(), L"Out", firstRenderer.Get(), L"In");
    Connect(second.Get(), L"Out", secondRenderer.Get(), L"In");

    // Counts the notifications that reach the window. Other messages are handed back with an empty
    // result, and the value 77 shows that the caller's own parameter comes through as the LPARAM.
    std::atomic<int> posted{0};
    TestWindow window([&](HWND, UINT message, WPARAM, LPARAM instance) -> std::optional<LRESULT> {
        if (message != kGraphMessage)
            return std::nullopt;
        EXPECT_EQ(instance, 77);
        ++posted;
        return 0;
    });
    ASSERT_EQ(graph_->SetNotifyWindow(reinterpret_cast<OAHWND>(window.Get()), kGraphMessage, 77), S_OK);

    ASSERT_EQ(graph_->Run(), S_OK);
    clock_.Advance(1000);
    // The posted message arrives only while messages are pumped, so the test pumps while it waits.
    ASSERT_TRUE(test_support::PumpUntil([&] { return posted > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(firstRenderer->Samples().size(), 2u);
    EXPECT_EQ(secondRenderer->Samples().size(), 3u);
    // Taking the events before the next step leaves the queue empty, so the later check sees the
    // error event alone.
    EXPECT_EQ(TakeEvents(), std::vector<LONG>{EC_COMPLETE});
    EXPECT_EQ(posted, 1);

    // Another filter's error passes through as it is.
    graph_->Notify(EC_ERRORABORT, E_FAIL, 0);
    ASSERT_TRUE(test_support::PumpUntil([&] { return posted == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(TakeEvents(), std::vector<LONG>{EC_ERRORABORT});
    ASSERT_EQ(graph_->Stop(), S_OK);
}

// Calls made on the graph go to the first renderer added that has the interface. First wins over
// Second here, although an enumeration would list the newest filter first.
TEST_F(GraphTest, RendererInterfacesGoToTheFirstRendererThatOffersThem)
{
    // With no filters there is nothing to pass the call to, which the graph reports as a missing
    // interface.
    auto fresh = MakeComObject<CFilterGraph>();
    LONG volume = 0;
    EXPECT_EQ(fresh->put_Volume(-100), E_NOINTERFACE);

    // Neither of these two offers the audio interface; being added ahead of the others, they show
    // that the search goes past them.
    Add(MakeComObject<CountingTransform>(), L"Transform");
    Add(MakeComObject<NullRenderer>(), L"Silent");
    auto first = Add(MakeComObject<AudibleRenderer>(), L"First");
    auto second = Add(MakeComObject<AudibleRenderer>(), L"Second");
    LONG x = 0;
    LONG y = 0;
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    // The rows run in order, so the get reads back what the put before it has set. The last three
    // ask for interfaces that none of the four filters has.
    const Case cases[] = {
        {"IBasicAudio put", [&] { return graph_->put_Volume(-500); }, S_OK},
        {"IBasicAudio get", [&] { return graph_->get_Volume(&volume); }, S_OK},
        {"IVideoFrameStep", [&] { return graph_->Step(2, nullptr); }, S_OK},
        {"IVideoWindow", [&] { return graph_->put_MessageDrain(0); }, E_NOINTERFACE},
        {"IBasicVideo", [&] { return graph_->GetVideoSize(&x, &y); }, E_NOINTERFACE},
        {"IBasicVideo2", [&] { return graph_->GetPreferredAspectRatio(&x, &y); }, E_NOINTERFACE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(volume, -500);
    EXPECT_EQ(first->Volume(), -500);
    EXPECT_EQ(second->Volume(), 0);
    EXPECT_EQ(first->Steps(), 2u);
    ComPtr<IVideoWindow> window;
    EXPECT_EQ(graph_.As(&window), S_OK) << "the graph offers the interface whatever its filters";
}

// Positions here are seconds in floating point, while the seeking calls count 10,000,000 units to
// the second. A duration of 100 frames reads as 1.0 and a position of 0.5 as 5,000,000.
TEST_F(GraphTest, MediaPositionIsTheSeekingInSeconds)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 100), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    // The renderer's own position interface forwards to whatever its input is connected to, so it
    // has no answer until the pins are joined.
    ComPtr<IMediaPosition> passThrough;
    ASSERT_EQ(renderer->QueryInterface(IMediaPosition::Iid, reinterpret_cast<void**>(passThrough.GetAddressOf())),
              S_OK);
    REFTIME seconds = 0;
    EXPECT_EQ(passThrough->get_Duration(&seconds), E_NOTIMPL) << "unconnected";
    Connect(source.Get(), L"Out", renderer.Get(), L"In");

    LONGLONG duration = 0;
    ASSERT_EQ(graph_->GetDuration(&duration), S_OK);
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(graph_.As(&position), S_OK);
    ASSERT_EQ(position->get_Duration(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, static_cast<double>(duration) / 1e7);
    ASSERT_EQ(passThrough->get_Duration(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, static_cast<double>(duration) / 1e7);

    ASSERT_EQ(position->put_CurrentPosition(0.5), S_OK);
    LONGLONG current = 0;
    ASSERT_EQ(graph_->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, 5'000'000);
    ASSERT_EQ(position->get_CurrentPosition(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, 0.5);
    ASSERT_EQ(position->put_Rate(2.0), S_OK);
    double rate = 0;
    ASSERT_EQ(graph_->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 2.0);
    // Starts as OAFALSE, so the check passes only if the call has written OATRUE.
    LONG canSeek = OAFALSE;
    ASSERT_EQ(position->CanSeekForward(&canSeek), S_OK);
    EXPECT_EQ(canSeek, OATRUE);
}

// Covers the three outcomes of the wait: wrong state while stopped, timeout while samples are held
// back, and completion.
TEST_F(GraphTest, WaitForCompletionEndsWithTheRunAndLeavesTheEventQueued)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 3), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    Connect(source.Get(), L"Out", renderer.Get(), L"In");
    LONG code = -1;
    EXPECT_EQ(graph_->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);

    ASSERT_EQ(graph_->Run(), S_OK);
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples) { return samples.size() == 1; }));
    EXPECT_EQ(graph_->WaitForCompletion(0, &code), E_ABORT) << "the clock holds the other samples back";
    // The code was -1 before, so a timeout also overwrites it and does not leave the caller with
    // an old value.
    EXPECT_EQ(code, 0);
    // The last sample is due at 20 ms, so 100 ms is enough to let the stream end.
    clock_.Advance(100);
    ASSERT_EQ(graph_->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // Waiting reports the completion without consuming it; the event can still be taken once.
    EXPECT_EQ(TakeEvents(), std::vector<LONG>{EC_COMPLETE});
    ASSERT_EQ(graph_->Stop(), S_OK);
}

// The graph pauses to bring the first sample to the renderer and then stops. The journal shows
// both steps, each from the renderer up.
TEST_F(GraphTest, StopWhenReadyStopsOnceTheRendererHasItsFirstSample)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 3, &journal_), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(std::vector<GUID>{kSubtypeA}, L"Renderer", &journal_), L"Renderer");
    Connect(source.Get(), L"Out", renderer.Get(), L"In");

    ASSERT_EQ(graph_->StopWhenReady(), S_OK);
    OAFilterState state = -1;
    // A zero timeout is enough, since the stop has finished by the time StopWhenReady returns.
    ASSERT_EQ(graph_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(journal_.Entries(),
              (std::vector<std::wstring>{L"Renderer:Pause", L"Source:Pause", L"Renderer:Stop", L"Source:Stop"}));
}

// The first connection settles on A, the source's first type. The later steps all work on that
// connection, so their order matters.
TEST_F(GraphTest, ReconnectNegotiatesAgainAndKeepsTheOldConnectionWhenRefused)
{
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA, kSubtypeB}, 3), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(std::vector<GUID>{kSubtypeA, kSubtypeB}), L"Renderer");
    auto unconnected = Add(MakeComObject<NullRenderer>(), L"Unconnected");
    Connect(source.Get(), L"Out", renderer.Get(), L"In");
    const CMediaType typeB = VideoType(kSubtypeB);
    const CMediaType typeC = VideoType(kSubtypeC);
    struct Case {
        const char* what;
        IPin* pin;
        const AM_MEDIA_TYPE* type;
        HRESULT result;
        GUID connected;
    };
    // The last column tells the state after each row: B once the first row asks for it, still B
    // after C is refused, A again after a free negotiation. The unconnected pin changes nothing.
    const Case cases[] = {
        {"from the input pin with a type", PinOf(renderer.Get(), L"In").Get(), &typeB, S_OK, kSubtypeB},
        {"a refused type", PinOf(source.Get(), L"Out").Get(), &typeC, VFW_E_TYPE_NOT_ACCEPTED, kSubtypeB},
        {"negotiated again", PinOf(source.Get(), L"Out").Get(), nullptr, S_OK, kSubtypeA},
        {"an unconnected pin", PinOf(unconnected.Get(), L"In").Get(), nullptr, VFW_E_NOT_CONNECTED, kSubtypeA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graph_->ReconnectEx(c.pin, c.type), c.result) << c.what;
        EXPECT_EQ(renderer->Input().CurrentMediaType().subtype, c.connected) << c.what;
        EXPECT_TRUE(source->Pin().IsConnected()) << c.what;
    }
    // Reconnecting is refused while the graph is not stopped, and pausing already counts as that.
    ASSERT_EQ(graph_->Pause(), S_OK);
    EXPECT_EQ(graph_->Reconnect(PinOf(source.Get(), L"Out").Get()), VFW_E_NOT_STOPPED);
    ASSERT_EQ(graph_->Stop(), S_OK);
}

// A filter may enter the cache from the graph or from outside. Putting one in twice or taking one
// out twice is not an error but gives S_FALSE.
TEST_F(GraphTest, TheFilterCacheReturnsWhatWasPutIn)
{
    auto renderer = Add(MakeComObject<NullRenderer>(), L"Renderer");
    auto other = MakeComObject<NullRenderer>();
    ASSERT_EQ(graph_->AddFilterToCache(renderer.Get()), S_OK);
    ASSERT_EQ(graph_->AddFilterToCache(other.Get()), S_OK);
    EXPECT_EQ(graph_->AddFilterToCache(other.Get()), S_FALSE);
    ComPtr<IBaseFilter> found;
    // Caching has moved the filter out of the graph, so its name is no longer found there.
    EXPECT_EQ(graph_->FindFilterByName(L"Renderer", found.GetAddressOf()), VFW_E_NOT_FOUND);

    ComPtr<IEnumFilters> cached;
    ASSERT_EQ(graph_->EnumCacheFilter(cached.GetAddressOf()), S_OK);
    ComPtr<IBaseFilter> filters[3];
    ULONG fetched = 0;
    // Asks for more than there is: S_FALSE means fewer than three came, and the count tells how
    // many of the slots are valid.
    EXPECT_EQ(cached->Next(3, filters[0].GetAddressOf(), &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_TRUE(IsSameObject(filters[0].Get(), static_cast<IBaseFilter*>(renderer.Get())));
    EXPECT_TRUE(IsSameObject(filters[1].Get(), static_cast<IBaseFilter*>(other.Get())));
    // Next handed over a reference with each pointer. Release gives it back, and Detach then
    // empties the smart pointer so that its destructor does not release a second time.
    filters[0]->Release();
    filters[1]->Release();
    filters[0].Detach();
    filters[1].Detach();

    EXPECT_EQ(graph_->RemoveFilterFromCache(renderer.Get()), S_OK);
    EXPECT_EQ(graph_->RemoveFilterFromCache(renderer.Get()), S_FALSE);
}

// Describes a filter with one video input and one video output. The missing flag marks the input,
// as an output carries REG_PINFLAG_B_OUTPUT.
std::vector<InstalledPin> TransformPins(const GUID& in, const GUID& out)
{
    return {{0, 1, {{MEDIATYPE_Video, in}}}, {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, out}}}};
}

// The source offers A and the renderer takes B, so they cannot be joined directly. Three
// converters from A to B are installed and differ in merit; the preferred one is installed second,
// so neither first nor last place explains the choice.
TEST_F(GraphTest, ConnectInsertsTheInstalledTransformOfHighestMerit)
{
    auto unlikely = InstalledClass::Of<Converter<1>>(MERIT_UNLIKELY, TransformPins(kSubtypeA, kSubtypeB), L"Unlikely");
    auto preferred =
        InstalledClass::Of<Converter<2>>(MERIT_PREFERRED, TransformPins(kSubtypeA, kSubtypeB), L"Preferred");
    auto unusable =
        InstalledClass::Of<Converter<3>>(MERIT_DO_NOT_USE + 1, TransformPins(kSubtypeA, kSubtypeB), L"Unusable");
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 3), L"Source");
    auto renderer = Add(MakeComObject<NullRenderer>(std::vector<GUID>{kSubtypeB}), L"Renderer");

    ASSERT_EQ(graph_->Connect(PinOf(source.Get(), L"Out").Get(), PinOf(renderer.Get(), L"In").Get()), S_OK);
    ComPtr<IBaseFilter> middle;
    ASSERT_EQ(graph_->FindFilterByName(L"Preferred", middle.GetAddressOf()), S_OK);
    CLSID clsid{};
    middle->GetClassID(&clsid);
    EXPECT_EQ(clsid, Converter<2>::Clsid);
    EXPECT_EQ(renderer->Input().CurrentMediaType().subtype, kSubtypeB);
    // A converter that was not chosen must not be left behind in the graph.
    EXPECT_EQ(graph_->FindFilterByName(L"Unlikely", middle.ReleaseAndGetAddressOf()), VFW_E_NOT_FOUND);
}

// Starts from a lone output pin, so the graph has to find and add the renderer itself. The checks
// ask whether the renderer was added and the source connected, not whether the converter stands
// between them.
TEST_F(GraphTest, RenderReachesAnInstalledRenderer)
{
    auto converter = InstalledClass::Of<Converter<4>>(MERIT_NORMAL, TransformPins(kSubtypeA, kSubtypeB), L"Convert");
    auto renderer = InstalledClass::Of<NullRenderer>(
        MERIT_NORMAL, {{REG_PINFLAG_B_RENDERER, 1, {{MEDIATYPE_Video, kSubtypeA}}}}, L"Null Renderer");
    auto source = Add(MakeComObject<NumberedSource>(L"Source", std::vector<GUID>{kSubtypeA}, 3), L"Source");

    ASSERT_EQ(graph_->Render(PinOf(source.Get(), L"Out").Get()), S_OK);
    ComPtr<IBaseFilter> added;
    ASSERT_EQ(graph_->FindFilterByName(L"Null Renderer", added.GetAddressOf()), S_OK);
    ComPtr<IPin> partner;
    ASSERT_EQ(source->Pin().ConnectedTo(partner.GetAddressOf()), S_OK);
    // The pin now has a partner, so rendering it again is refused and not treated as done.
    EXPECT_EQ(graph_->Render(PinOf(source.Get(), L"Out").Get()), VFW_E_ALREADY_CONNECTED);
}

// The class table belongs to the process, so the state before registration can be seen only if no
// earlier case has registered the classes; otherwise the case is skipped.
TEST(GraphRegistrationTest, TheGraphManagerIsInTheClassTableOnlyAfterRegistration)
{
    ComPtr<IGraphBuilder> graph;
    HRESULT before = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::Iid,
                                      reinterpret_cast<void**>(graph.GetAddressOf()));
    // Earlier cases of this program may have registered it already.
    if (before != REGDB_E_CLASSNOTREG)
        GTEST_SKIP() << "the layer was registered by an earlier case";
    ASSERT_EQ(RegisterGraphCore(), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::Iid,
                               reinterpret_cast<void**>(graph.GetAddressOf())),
              S_OK);
    // The one registration has to cover the clock, the device enumerator and the mapper too, so
    // each is created here, the mapper by way of its parser interface.
    ComPtr<IMediaControl> control;
    EXPECT_EQ(graph.As(&control), S_OK);
    ComPtr<IReferenceClock> clock;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IReferenceClock::Iid,
                               reinterpret_cast<void**>(clock.GetAddressOf())),
              S_OK);
    ComPtr<ICreateDevEnum> devices;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::Iid,
                               reinterpret_cast<void**>(devices.GetAddressOf())),
              S_OK);
    ComPtr<IAMFilterData> parser;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IAMFilterData::Iid,
                               reinterpret_cast<void**>(parser.GetAddressOf())),
              S_OK);
}
}
