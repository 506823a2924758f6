/*
 * Drives a frame-numbering push pin by hand, without a graph or a streaming thread. A small
 * derived pin writes the frame index it is asked for into the sample, so a test can read back
 * which frame was chosen and how it was timed. The fixture seeks, calls the thread's start hook
 * itself and then fills one sample at a time from its own allocator. Seeking has to come before
 * filling, because the expected indexes and times are counted from the seek.
 */
#include "Lumaro/graph/filters/FramePushPin.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/GraphTestHelpers.h"
#include "platform/dshow/core/MemAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Reference times count units of 100 ns.
constexpr REFERENCE_TIME kSecond = 10000000;

// Writes each frame's index into its sample.
class IndexPin : public FramePushPin {
public:
    IndexPin(CSource& filter, REFERENCE_TIME frame, REFERENCE_TIME length) : FramePushPin(nullptr, filter)
    {
        // The stop starts at the full length, so an unseeked pin would run to its end.
        frameDuration_ = frame;
        duration_ = stop_ = length;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        // Position 0 is the single type on offer; any other position ends the enumeration.
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = graph_test::VideoType(graph_test::kSubtypeA);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override
    {
        ALLOCATOR_PROPERTIES wanted{2, 64, 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(&wanted, &actual);
    }
    HRESULT FillFrame(IMediaSample*, DWORD index, BYTE* buffer, DWORD* size) override
    {
        // The index takes 4 bytes, well within the 64 that both allocators here are asked for.
        std::memcpy(buffer, &index, sizeof(index));
        *size = sizeof(index);
        return S_OK;
    }
    bool IsReady() override { return true; }
};

struct FrameSample {
    DWORD index;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
};

class FramePushPinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 400000 units are 40 ms, which is 25 frames a second over 10 s.
        auto pin = std::make_unique<IndexPin>(*source_, 400000, 10 * kSecond);
        // The filter owns the pin after AddPin; this plain pointer is good for as long as source_
        // lives.
        pin_ = pin.get();
        source_->AddPin(std::move(pin));
        // With a single buffer, a sample must be released before the next GetBuffer can succeed.
        // Next does so by keeping its sample local.
        ALLOCATOR_PROPERTIES wanted{1, 64, 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        allocator_->SetProperties(&wanted, &actual);
        allocator_->Commit();
    }
    void TearDown() override { allocator_->Decommit(); }

    // Fills one sample as the streaming thread does; nullopt at the end of the stream.
    std::optional<FrameSample> Next()
    {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(allocator_->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK);
        HRESULT hr = pin_->FillBuffer(sample.Get());
        if (hr != S_OK)
            return std::nullopt;
        FrameSample result{};
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(&result.index, data, sizeof(result.index));
        sample->GetTime(&result.start, &result.stop);
        EXPECT_EQ(sample->IsSyncPoint(), S_OK);
        return result;
    }

    void Seek(REFERENCE_TIME start, REFERENCE_TIME stop)
    {
        ASSERT_EQ(pin_->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
                  S_OK);
        // Stands in for the start of the streaming thread. Repeating the same seek has to give
        // frame 50 again, as the two rate cases expect.
        pin_->OnThreadCreate();
    }

    ComPtr<CSource> source_ = MakeComObject<CSource>(GUID_NULL);
    IndexPin* pin_ = nullptr;
    ComPtr<CMemAllocator> allocator_ = MakeComObject<CMemAllocator>();
};

TEST_F(FramePushPinTest, FramesAreNumberedFromTheSeekAndTimedByTheRate)
{
    struct Case {
        double rate;
        std::vector<REFERENCE_TIME> times;
    };
    // Times start at 0 from the seek and shrink with the rate: at 2.0 a frame lasts 400000 / 2 =
    // 200000. The index does not depend on the rate: 20000000 / 400000 = 50.
    for (const Case& c : {Case{1.0, {0, 400000, 400000, 800000}}, Case{2.0, {0, 200000, 200000, 400000}}}) {
        ASSERT_EQ(pin_->SetRate(c.rate), S_OK);
        Seek(2 * kSecond, 10 * kSecond);
        auto first = Next();
        auto second = Next();
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->index, 50u);
        EXPECT_EQ(second->index, 51u);
        EXPECT_EQ((std::vector<REFERENCE_TIME>{first->start, first->stop, second->start, second->stop}), c.times)
            << c.rate;
    }
}

TEST_F(FramePushPinTest, AStartInsideAFrameBeginsWithThatFrame)
{
    // One unit before frame 51 begins, so the division still rounds down to 50, and the sample's
    // time is 0 rather than negative.
    Seek(2 * kSecond + 399999, 10 * kSecond);
    auto first = Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 50u);
    EXPECT_EQ(first->start, 0);
}

TEST_F(FramePushPinTest, ARateOfZeroIsRefusedAndChangesNothing)
{
    EXPECT_EQ(pin_->SetRate(0), E_INVALIDARG);
    EXPECT_EQ(pin_->SetRate(-1), E_INVALIDARG);
    double rate = 0;
    pin_->GetRate(&rate);
    // The rate from before the two refused calls is still in force.
    EXPECT_EQ(rate, 1.0);
}

TEST_F(FramePushPinTest, AStopEqualToTheStartEndsBeforeAnySample)
{
    // The stop is exclusive: an empty range gives no sample, and a range of 800000 gives frames 50
    // and 51 but not 52, which would begin at the stop.
    Seek(2 * kSecond, 2 * kSecond);
    EXPECT_FALSE(Next());
    // The last frame before the stop is the last one.
    Seek(2 * kSecond, 2 * kSecond + 800000);
    EXPECT_TRUE(Next());
    EXPECT_TRUE(Next());
    EXPECT_FALSE(Next());
}

TEST_F(FramePushPinTest, ThePinAnswersSeekingAndIsNamedOutput)
{
    ComPtr<IMediaSeeking> seeking;
    EXPECT_EQ(pin_->QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(seeking.GetAddressOf())), S_OK);
    EXPECT_EQ(pin_->Name(), L"Output");
    Quality quality{};
    EXPECT_EQ(pin_->Notify(nullptr, quality), E_NOTIMPL);
}
}
