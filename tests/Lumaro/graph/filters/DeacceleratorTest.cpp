/*
 * Tests a filter that, after reports of lateness, drops frames up to the next key frame. The
 * fixture connects source, filter and renderer, but the source only completes the connection: a
 * hand pusher delivers each frame to the filter's input, and Late() sends quality messages to its
 * output pin as a renderer would. Reports and frames must come in the order written, since the
 * fate of a frame rests on the reports before it. The identity tests need no graph.
 */
#include "Lumaro/graph/filters/Deaccelerator.h"
#include "FilterTestHelpers.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/GraphTestHelpers.h"
#include "platform/dshow/core/Guids.h"

#include <gtest/gtest.h>

namespace {
using filter_test::FindPinOf;

// REFERENCE_TIME counts units of 100 ns, so 10,000 of them make one millisecond; 600 * kMs is
// 6,000,000.
constexpr REFERENCE_TIME kMs = 10000;

// A held numbered source, the filter and a recording renderer, running; the test pushes
// the samples into the filter itself.
class DeacceleratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        filter_ = CreateQcFilter(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // Held before anything runs, so that the source's own samples do not mix with the pushed
        // ones in Passed().
        source_->Pin().HoldSamples();
        CMediaType type = graph_test::VideoType(graph_test::kSubtypeA);
        ASSERT_EQ(source_->Pin().Connect(&filter_->Input(), &type), S_OK);
        ASSERT_EQ(filter_->Output().Connect(&renderer_->Input(), nullptr), S_OK);
        // Started from the renderer back to the source, so each filter is already active when the
        // one upstream of it could deliver.
        ASSERT_EQ(renderer_->Run(0), S_OK);
        ASSERT_EQ(filter_->Run(0), S_OK);
        ASSERT_EQ(source_->Pause(), S_OK);
    }
    void TearDown() override
    {
        source_->Stop();
        filter_->Stop();
        renderer_->Stop();
        filter_test::DisconnectAll({source_.Get(), filter_.Get(), renderer_.Get()});
    }

    void Late(REFERENCE_TIME late)
    {
        Quality quality{Famine, 1000, late, 0};
        EXPECT_EQ(filter_->Output().Notify(renderer_.Get(), quality), S_OK);
    }
    // Pushes frame n (a key frame when asked).
    void Frame(BYTE n, bool key) { EXPECT_EQ(pusher_.Push(&filter_->Input(), {n, 0xA5, 0x5A, n}, key), S_OK); }
    std::vector<int> Passed()
    {
        std::vector<int> numbers;
        for (const auto& sample : renderer_->Samples())
            numbers.push_back(sample.bytes.at(0));
        return numbers;
    }

    ComPtr<graph_test::NumberedSource> source_ =
        MakeComObject<graph_test::NumberedSource>(L"Source", std::vector<GUID>{graph_test::kSubtypeA}, 100);
    ComPtr<Deaccelerator> filter_;
    ComPtr<filter_test::RecordingRenderer> renderer_ = MakeComObject<filter_test::RecordingRenderer>(MEDIATYPE_Video);
    filter_test::HandPusher pusher_;
};

TEST_F(DeacceleratorTest, FourGrowingLateReportsDropUpToTheNextKeyFrame)
{
    Frame(1, true);
    for (REFERENCE_TIME late : {600 * kMs, 610 * kMs, 620 * kMs, 630 * kMs})
        Late(late);
    // Frames 2 and 3 are not key frames and are dropped; key frame 4 ends the dropping, so 5
    // passes although it is no key frame.
    Frame(2, false);
    Frame(3, false);
    Frame(4, true);
    Frame(5, false);
    EXPECT_EQ(Passed(), (std::vector<int>{1, 4, 5}));
    // The reports stopped here.
    EXPECT_TRUE(source_->Pin().Lateness().empty());
}

TEST_F(DeacceleratorTest, OneReportAboveASecondDropsTheNextFrameAtOnce)
{
    Late(1200 * kMs);
    Frame(1, false);
    Frame(2, true);
    Frame(3, false);
    EXPECT_EQ(Passed(), (std::vector<int>{2, 3}));
}

TEST_F(DeacceleratorTest, AReportThatIsNotLateResetsTheCount)
{
    // The 0 in fourth place restarts the count, so 630 ms counts as the first late report and
    // frame 1 passes.
    for (REFERENCE_TIME late : {600 * kMs, 610 * kMs, 620 * kMs, 0 * kMs, 630 * kMs})
        Late(late);
    Frame(1, false);
    // A discontinuity also passes and clears.
    for (REFERENCE_TIME late : {600 * kMs, 610 * kMs, 620 * kMs, 630 * kMs})
        Late(late);
    // Not a sync point but a discontinuity, so it is that flag that lets frame 2 through after
    // four late reports.
    EXPECT_EQ(pusher_.Push(&filter_->Input(), {2, 0, 0, 2}, false, true), S_OK);
    EXPECT_EQ(Passed(), (std::vector<int>{1, 2}));
}

TEST_F(DeacceleratorTest, PassedSamplesAreBitIdentical)
{
    std::vector<BYTE> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + 3);
    EXPECT_EQ(pusher_.Push(&filter_->Input(), bytes, false), S_OK);
    auto samples = renderer_->Samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].bytes, bytes);
}

TEST(DeacceleratorIdentityTest, TwoIdentitiesAndTheDecodedVideoSubtypes)
{
    HRESULT hr = E_FAIL;
    CLSID clsid{};
    CreateDeaccelerator(nullptr, &hr)->GetClassID(&clsid);
    EXPECT_EQ(clsid, Deaccelerator::DeacceleratorClsid);
    CreateQcFilter(nullptr, &hr)->GetClassID(&clsid);
    EXPECT_EQ(clsid, Deaccelerator::QcClsid);

    CMediaType audio(MEDIATYPE_Audio);
    EXPECT_EQ(CreateQcFilter(nullptr, &hr)->CheckInputType(&audio), S_OK);

    EXPECT_TRUE(IsUncompressedVideoSubtype(MEDIASUBTYPE_YV12));
    EXPECT_TRUE(IsUncompressedVideoSubtype(MEDIASUBTYPE_RGB565));
    EXPECT_TRUE(IsUncompressedVideoSubtype(MEDIASUBTYPE_UYVY));
    EXPECT_FALSE(IsUncompressedVideoSubtype(MEDIASUBTYPE_MPEG2_VIDEO));
    EXPECT_FALSE(IsUncompressedVideoSubtype(SubtypeFromCode(MakeFourcc("XVID"))));
}

TEST(DeacceleratorIdentityTest, ReleaseIfNotKeptDropsAFilterNobodyKept)
{
    // Reports its destruction through a flag outside the object, which can still be read once the
    // filter is gone.
    class WatchedFilter : public Deaccelerator {
    public:
        explicit WatchedFilter(bool* gone) : Deaccelerator(DeacceleratorClsid), gone_(gone) {}
        ~WatchedFilter() override { *gone_ = true; }

    private:
        bool* gone_;
    };
    struct Case {
        bool keeps;
        HRESULT result;
        bool gone;
    };
    for (const Case& c : {Case{false, S_OK, true}, Case{true, S_OK, false}, Case{false, E_FAIL, false}}) {
        bool gone = false;
        // The caller's reference, which goes with the filter when nobody kept it.
        IBaseFilter* filter = MakeComObject<WatchedFilter>(&gone).Detach();
        ComPtr<IBaseFilter> kept;
        ReleaseIfNotKept(
            [&](IBaseFilter* handed) {
                if (c.keeps)
                    kept = handed;
                return c.result;
            },
            filter);
        EXPECT_EQ(gone, c.gone) << c.keeps << " " << c.result;
        // In the first case the helper has already destroyed the filter, so the pointer must not
        // be used. In the other two the caller's reference is still there and is given back here;
        // with a keeper, the object lives on until kept lets go.
        if (!gone)
            filter->Release();
        kept = nullptr;
        EXPECT_TRUE(gone);
    }
}
}
