// The splitter base through a scripted flavour: pins and their order, seeking once per
// pair, the rate, a refusing downstream, a running disconnection, packets of size 0 and
// larger than the buffer, and the throttle's caps against a downstream that never
// takes a sample.
#include "SplitterTestHelpers.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
using namespace splitter_test;
using namespace std::chrono_literals;

// Runs generated packets through the real splitter base and checks what reaches recording sinks. A
// script maps a packet index to a packet; SeekTo turns a start time into that index, and
// DeliverSegment pulls packets from there and hands them to RoutePacket. The reader is ignored by
// the scripted code, so the input file just gives the chain something to open. The tests then
// judge the base by the samples, flushes and end of stream at the sinks, by the queue state, and
// by two counters kept in the splitter.
constexpr CLSID kScriptedClsid = MakeGuid("2E6B4C1A-9D37-4F02-8A15-6C3E0B9D7F42");

// One output pin to create. The order of the specs is the order of the pins, and sampleSize goes
// into the media type the pin offers.
struct StreamSpec {
    DWORD stream;
    GUID major;
    ULONG sampleSize;
};

// Packet i of the script, or null at its end.
using PacketScript = std::function<std::unique_ptr<MediaPacket>(std::size_t i)>;

class ScriptedSplitter : public SplitterBase {
public:
    ScriptedSplitter(std::vector<StreamSpec> streams, PacketScript script)
            : SplitterBase(kScriptedClsid),
              streams_(std::move(streams)),
              script_(std::move(script))
    {}

    HRESULT CreateOutputPins(IAsyncReader*) override
    {
        for (const StreamSpec& spec : streams_) {
            CMediaType type(spec.major);
            type.SetSampleSize(spec.sampleSize);
            std::vector<CMediaType> types{type};
            AddOutputPin(spec.stream,
                         std::make_unique<SplitterOutputPin>(*this, FilterLock(),
                                                             L"Out " + std::to_wstring(spec.stream), types, 0));
        }
        // Matches TwoStreams, whose ten packets a stream, one second each, end at 10 s.
        SetDuration(10 * kSecond);
        return S_OK;
    }
    bool IsReady() override { return true; }
    // The scripts put one packet of each stream per second.
    void SeekTo(REFERENCE_TIME start) override
    {
        ++seeks;
        // A start inside a second rounds down to that second's first packet. With two streams, 5 s
        // gives 5 * 2 = 10, and script index 10 is stream 1 at 5 s.
        next_ = static_cast<std::size_t>(start / kSecond) * streams_.size();
    }
    bool DeliverSegment() override
    {
        // Three things end the loop: a pending request to the reader, the end of the script, or a
        // failed RoutePacket. The index is kept between calls, so delivery continues where it
        // stopped unless SeekTo moves it.
        while (!ReaderRequestPending()) {
            std::unique_ptr<MediaPacket> packet = script_(next_++);
            if (!packet)
                break;
            // Counted before routing, so the total includes a packet that RoutePacket holds or
            // refuses.
            ++routed;
            if (FAILED(RoutePacket(std::move(packet))))
                break;
        }
        return true;
    }

    // Both counters are atomic because the tests read them while the splitter is running.
    std::atomic<int> seeks{0};
    std::atomic<std::size_t> routed{0};

private:
    std::vector<StreamSpec> streams_;
    PacketScript script_;
    std::size_t next_ = 0;
};

std::unique_ptr<MediaPacket> Packet(DWORD stream, std::size_t size, REFERENCE_TIME start)
{
    auto packet = std::make_unique<MediaPacket>();
    packet->stream = stream;
    // The fill byte tells the second a packet belongs to: 'a' at 0 s, 'f' at 5 s, and 'a' again at
    // 26 s. A size of 0 leaves the data empty.
    packet->data.assign(size, static_cast<BYTE>('a' + start / kSecond % 26));
    packet->start = start;
    packet->stop = start + kSecond;
    packet->syncPoint = TRUE;
    return packet;
}

// Ten packets a stream, alternating between streams 1 and 2, one second apart.
PacketScript TwoStreams(std::size_t size = 16)
{
    // The size is captured by value because the script outlives this call. Index 0 is stream 1 at
    // 0 s, index 1 is stream 2 at 0 s, and index 19 is stream 2 at 9 s.
    return [size](std::size_t i) -> std::unique_ptr<MediaPacket> {
        if (i >= 20)
            return nullptr;
        return Packet(i % 2 ? 2 : 1, size, static_cast<REFERENCE_TIME>(i / 2) * kSecond);
    };
}

class SplitterBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.Path().empty());
        path_ = folder_.File("input.bin");
        test_support::WriteBytes(path_, std::vector<unsigned char>(64, 0x11));
    }

    ComPtr<ScriptedSplitter> Make(std::vector<StreamSpec> streams, PacketScript script)
    {
        return MakeComObject<ScriptedSplitter>(std::move(streams), std::move(script));
    }

    const std::vector<StreamSpec> twoPins_{{1, MEDIATYPE_Video, 4096}, {2, MEDIATYPE_Audio, 4096}};
    test_support::TemporaryFolder folder_;
    std::string path_;
};

TEST_F(SplitterBaseTest, OutputPinsComeFirstThenTheInput)
{
    auto splitter = Make(twoPins_, TwoStreams());
    SplitterChain chain;
    ASSERT_EQ(S_OK, chain.Build(path_, splitter));
    ASSERT_EQ(3, splitter->GetPinCount());
    EXPECT_EQ(static_cast<CBasePin*>(&splitter->InputPin()), splitter->GetPin(2));
    EXPECT_EQ(nullptr, splitter->GetPin(3));
    EXPECT_EQ(nullptr, splitter->GetPin(-1));
    EXPECT_EQ(splitter->FindOutputPin(1), splitter->GetPin(0));
}

TEST_F(SplitterBaseTest, OnePairSeeksOnceWhateverPinAsks)
{
    auto splitter = Make(twoPins_, TwoStreams());
    SplitterChain chain;
    ASSERT_EQ(S_OK, chain.Build(path_, splitter));
    ASSERT_TRUE(chain.RunToEnd());
    // The first run itself accounts for one seek, so the steps below count on from 1.
    ASSERT_EQ(1, splitter->seeks.load());
    ComPtr<IMediaSeeking> first;
    ComPtr<IMediaSeeking> second;
    ASSERT_EQ(S_OK,
              chain.outputs[0]->QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(first.GetAddressOf())));
    ASSERT_EQ(S_OK,
              chain.outputs[1]->QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(second.GetAddressOf())));

    struct Step {
        IMediaSeeking* caller;
        LONGLONG current;
        DWORD currentFlags;
        DWORD stopFlags;
        int seeks;
        int flushes;
    };
    // The first pin's request seeks and flushes; the second pin's identical request is taken as
    // the same one. When the first pin repeats the pair, it counts as a new request and seeks
    // again. The last step asks for no positioning, so its 7 s is ignored. The seek and flush
    // columns are running totals.
    const Step steps[] = {
        {first.Get(), 5 * kSecond, AM_SEEKING_AbsolutePositioning, AM_SEEKING_AbsolutePositioning, 2, 1},
        {second.Get(), 5 * kSecond, AM_SEEKING_AbsolutePositioning, AM_SEEKING_AbsolutePositioning, 2, 1},
        {first.Get(), 5 * kSecond, AM_SEEKING_AbsolutePositioning, AM_SEEKING_AbsolutePositioning, 3, 2},
        {second.Get(), 7 * kSecond, AM_SEEKING_NoPositioning, AM_SEEKING_NoPositioning, 3, 2},
    };
    for (const Step& step : steps) {
        LONGLONG current = step.current;
        LONGLONG stop = 10 * kSecond;
        EXPECT_EQ(S_OK, step.caller->SetPositions(&current, step.currentFlags, &stop, step.stopFlags));
        EXPECT_EQ(step.seeks, splitter->seeks.load()) << step.current;
        for (auto& sink : chain.sinks) {
            EXPECT_EQ(step.flushes, sink->Flushes());
            // Delivery restarts after each seek, with times relative to the new start.
            ASSERT_TRUE(sink->WaitFor([](const auto&, bool ended) { return ended; }));
            const auto samples = sink->Samples();
            // A seek to 5 s leaves the packets of seconds 5 to 9. The count stays five after the
            // second seek too, so samples from before a flush must not add up.
            ASSERT_EQ(5u, samples.size());
            EXPECT_EQ(0, samples.front().start);
        }
    }
}

TEST_F(SplitterBaseTest, RateDividesDeliveredTimesOnce)
{
    auto splitter = Make(twoPins_, TwoStreams());
    for (double refused : {0.0, -1.0})
        EXPECT_EQ(E_INVALIDARG, splitter->SetRate(refused));
    ASSERT_EQ(S_OK, splitter->SetRate(2.0));
    SplitterChain chain;
    ASSERT_EQ(S_OK, chain.Build(path_, splitter));
    ASSERT_TRUE(chain.RunToEnd());
    const auto samples = chain.sinks[0]->Samples();
    ASSERT_EQ(10u, samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // At rate 2 the packet from 3 s to 4 s arrives as 1.5 s to 2 s; dividing twice would give
        // 0.75 s to 1 s.
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * kSecond / 2, samples[i].start);
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i + 1) * kSecond / 2, samples[i].stop);
    }
    EXPECT_TRUE(samples.front().discontinuity);
    EXPECT_FALSE(samples.back().discontinuity);
}

TEST_F(SplitterBaseTest, ARefusingDownstreamStopsOnlyItsStream)
{
    auto splitter = Make(twoPins_, TwoStreams());
    SplitterChain chain;
    ASSERT_EQ(S_OK,
              chain.Build(path_, splitter, [](int pin) { return pin == 0 ? SinkMode::Refuse : SinkMode::Record; }));
    ASSERT_EQ(S_OK, chain.Run());
    // Waits for the accepting sink alone, since the refusing one is expected to get no end of
    // stream. All ten packets can arrive here only if RoutePacket does not report the other pin's
    // refusal as a failure, which would end DeliverSegment's loop.
    ASSERT_TRUE(chain.sinks[1]->WaitFor([](const auto&, bool ended) { return ended; }));
    EXPECT_EQ(10u, chain.sinks[1]->Samples().size());
    EXPECT_FALSE(chain.sinks[0]->Ended());
}

TEST_F(SplitterBaseTest, TheInputStaysWhileRunning)
{
    auto splitter = Make(twoPins_, TwoStreams());
    SplitterChain chain;
    ASSERT_EQ(S_OK, chain.Build(path_, splitter));
    ASSERT_TRUE(chain.RunToEnd());
    // Reaching the end of the stream does not stop the filter, so both calls must be refused and
    // leave the pins and the connection as they were.
    EXPECT_EQ(VFW_E_NOT_STOPPED, splitter->InputPin().Disconnect());
    EXPECT_EQ(VFW_E_NOT_STOPPED, splitter->RemoveOutputPins());
    EXPECT_EQ(3, splitter->GetPinCount());
    EXPECT_TRUE(splitter->InputPin().IsConnected());
}

TEST_F(SplitterBaseTest, EmptyPacketsAreDroppedAndLargeOnesGrowTheBuffers)
{
    // Declared before the splitter because its script refers to this array. The pin offers a
    // sample size of 100, which the third packet exceeds tenfold.
    const std::size_t sizes[] = {3, 0, 1000, 4};
    auto splitter = Make({{1, MEDIATYPE_Video, 100}}, [&](std::size_t i) -> std::unique_ptr<MediaPacket> {
        return i < std::size(sizes) ? Packet(1, sizes[i], static_cast<REFERENCE_TIME>(i) * kSecond) : nullptr;
    });
    SplitterChain chain;
    ASSERT_EQ(S_OK, chain.Build(path_, splitter));
    ASSERT_TRUE(chain.RunToEnd());
    const auto samples = chain.sinks[0]->Samples();
    ASSERT_EQ(3u, samples.size());
    EXPECT_EQ(3u, samples[0].bytes.size());
    EXPECT_EQ(1000u, samples[1].bytes.size());
    EXPECT_EQ(4u, samples[2].bytes.size());
    ALLOCATOR_PROPERTIES properties{};
    ASSERT_EQ(S_OK, splitter->FindOutputPin(1)->Allocator()->GetProperties(&properties));
    // The buffers grow to one and a half times the packet that did not fit, 1000 * 3 / 2, and the
    // 4-byte packet after it does not shrink them.
    EXPECT_EQ(1500, properties.cbBuffer);
}

TEST_F(SplitterBaseTest, ReadingPausesAtTheQueueCaps)
{
    // Packets of 500 bytes reach the packet cap while still within the byte cap; packets of 1000
    // bytes reach the byte cap first and may pass it by at most one packet. A queuedPackets of 0
    // means the packet count is not checked.
    const struct {
        GUID major;
        std::size_t packetSize;
        std::size_t queuedPackets;
        std::uint64_t minBytes;
        std::uint64_t maxBytes;
    } cases[] = {
        {MEDIATYPE_Video, 500, SplitterBase::kMaxQueuedPackets, 0, SplitterBase::kMaxQueuedBytes},
        {MEDIATYPE_Video, 1000, 0, SplitterBase::kMaxQueuedBytes, SplitterBase::kMaxQueuedBytes + 1000},
        // A text stream is always well fed, so small packets too stop at the packet cap.
        {MEDIATYPE_Text, 10, SplitterBase::kMaxQueuedPackets, 0, SplitterBase::kMaxQueuedBytes},
    };
    for (const auto& c : cases) {
        auto splitter = Make({{1, c.major, 4096}}, [&](std::size_t i) -> std::unique_ptr<MediaPacket> {
            // The script is finite so that a splitter without a throttle would run to its end and
            // fail the check on the routed count, instead of reading forever.
            return i < 50000 ? Packet(1, c.packetSize, static_cast<REFERENCE_TIME>(i)) : nullptr;
        });
        SplitterChain chain;
        ASSERT_EQ(S_OK, chain.Build(path_, splitter, [](int) { return SinkMode::Hold; }));
        ASSERT_EQ(S_OK, chain.Run());
        std::size_t last = 0;
        // Reading counts as paused once the routed total has stayed the same for five polls in a
        // row, 100 ms apart; any progress restarts the count.
        for (int calm = 0; calm < 5;) {
            std::this_thread::sleep_for(100ms);
            const std::size_t now = splitter->routed;
            calm = now == last ? calm + 1 : 0;
            last = now;
        }
        std::size_t packets = 0;
        std::uint64_t bytes = 0;
        splitter->FindOutputPin(1)->QueueState(&packets, &bytes);
        if (c.queuedPackets) {
            EXPECT_EQ(c.queuedPackets, packets) << c.packetSize;
        }
        EXPECT_GE(bytes, c.minBytes) << c.packetSize;
        EXPECT_LE(bytes, c.maxBytes) << c.packetSize;
        EXPECT_LT(last, 50000u);
        // Stopping has to succeed with the queue full and a downstream that takes nothing.
        EXPECT_EQ(S_OK, chain.Stop());
    }
}

} // namespace
