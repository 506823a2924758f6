// The DVD Navigator's playback rates on a disc made at test time, its video and audio
// pins on recorders: at a forward rate the pictures' times run that much faster or
// slower than the disc's, and sound comes only at the normal rate.
#include "platform/dshow/core/DvdInterfaces.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/dvd/DvdNavigator.h"
#include "platform/dshow/installed/DemuxTestHelpers.h"
#include "platform/dshow/installed/GraphLayer.h"
#include "platform/text/Utf.h"
#include "support/DvdDiscs.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>
#include <vector>

namespace {

using demux_test::RecordedSample;
using demux_test::SampleRecorder;

std::vector<REFERENCE_TIME> TimedStarts(const std::vector<RecordedSample>& samples)
{
    std::vector<REFERENCE_TIME> starts;
    for (const RecordedSample& sample : samples) {
        if (sample.timed)
            starts.push_back(sample.start);
    }
    return starts;
}

// The navigator on the disc with a recorder on its video and its audio pin.
struct RecordedNavigator {
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<dvd::DvdNavigator> navigator = MakeComObject<dvd::DvdNavigator>();
    ComPtr<SampleRecorder> video = MakeComObject<SampleRecorder>();
    ComPtr<SampleRecorder> audio = MakeComObject<SampleRecorder>();

    HRESULT Build(const std::string& videoTs)
    {
        HRESULT hr = RegisterGraphLayer();
        if (SUCCEEDED(hr))
            hr = graph->AddFilter(navigator.Get(), L"DVD Navigator");
        if (SUCCEEDED(hr))
            hr = navigator->SetDVDDirectory(Utf8ToWide(videoTs).c_str());
        for (const auto& [name, recorder] : {std::pair{L"Video", video.Get()}, std::pair{L"Audio", audio.Get()}}) {
            ComPtr<IPin> pin;
            if (SUCCEEDED(hr))
                hr = graph->AddFilter(recorder, nullptr);
            if (SUCCEEDED(hr))
                hr = navigator->FindPin(name, pin.GetAddressOf());
            if (SUCCEEDED(hr))
                hr = graph->ConnectDirect(pin.Get(), recorder->Input(), nullptr);
        }
        return hr;
    }

    // Runs until the disc's first title ended on the video pin (the disc stops after
    // it); the start times of its timed pictures, in the order delivered.
    std::vector<REFERENCE_TIME> PlayToEnd()
    {
        if (FAILED(graph->Run()) || !video->WaitFor([](const auto&, bool ended) { return ended; }))
            return {};
        return TimedStarts(video->Samples());
    }

    ~RecordedNavigator()
    {
        if (graph)
            graph->Stop();
    }
};

// The pictures' times from the first, scaled by the rate: the disc's own times.
std::vector<double> DiscTimes(const std::vector<REFERENCE_TIME>& starts, double rate)
{
    std::vector<double> times;
    for (const REFERENCE_TIME start : starts)
        times.push_back(static_cast<double>(start - starts.front()) * rate);
    return times;
}

class DvdNavigatorRatesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        discFolder_ = new test_support::TemporaryFolder("lumaro-dvdnav-rates");
        made_ = dvd_test::MakeTestDvd(discFolder_->Path());
    }
    static void TearDownTestSuite() { delete discFolder_; }

    void SetUp() override { ASSERT_TRUE(made_) << "ffmpeg, spumux or dvdauthor did not make the disc"; }

    static std::string VideoTs() { return discFolder_->Path() + "/DVD/VIDEO_TS"; }

    static test_support::TemporaryFolder* discFolder_;
    static bool made_;
};

test_support::TemporaryFolder* DvdNavigatorRatesTest::discFolder_ = nullptr;
bool DvdNavigatorRatesTest::made_ = false;

TEST_F(DvdNavigatorRatesTest, PicturesAreTimedAtTheRateAndSoundComesOnlyAtTheNormalRate)
{
    RecordedNavigator normal;
    ASSERT_EQ(normal.Build(VideoTs()), S_OK);
    const std::vector<REFERENCE_TIME> disc = normal.PlayToEnd();
    // The three seconds of title 1 carry times.
    ASSERT_GE(disc.size(), 10u);
    EXPECT_GT(disc.back() - disc.front(), 20000000);
    EXPECT_FALSE(normal.audio->Samples().empty());

    for (const double rate : {2.0, 4.0, 8.0, 0.5, 0.125}) {
        SCOPED_TRACE(rate);
        RecordedNavigator recorded;
        ASSERT_EQ(recorded.Build(VideoTs()), S_OK);
        ASSERT_EQ(recorded.navigator->PlayForwards(rate, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), S_OK);
        const std::vector<REFERENCE_TIME> pictures = recorded.PlayToEnd();
        ASSERT_EQ(pictures.size(), disc.size());
        const std::vector<double> scaled = DiscTimes(pictures, rate);
        const std::vector<double> expected = DiscTimes(disc, 1.0);
        for (size_t index = 0; index < scaled.size(); ++index)
            EXPECT_NEAR(scaled[index], expected[index], 10 * rate) << index;
        EXPECT_TRUE(recorded.audio->Samples().empty());
    }
}

TEST_F(DvdNavigatorRatesTest, BackToTheNormalRateTheSoundComesBackAndTheTimesGoOn)
{
    RecordedNavigator normal;
    ASSERT_EQ(normal.Build(VideoTs()), S_OK);
    const std::vector<double> disc = DiscTimes(normal.PlayToEnd(), 1.0);
    ASSERT_GE(disc.size(), 10u);

    // The video pin holds its fifth unit until the rate is back to normal; the reader
    // stops when the queues are full, and what it reads next plays at the normal rate.
    RecordedNavigator recorded;
    ASSERT_EQ(recorded.Build(VideoTs()), S_OK);
    std::promise<void> changed;
    std::shared_future<void> change = changed.get_future().share();
    int units = 0;
    recorded.video->SetReceiveHook([&units, change](REFERENCE_TIME) {
        if (++units == 5)
            change.wait();
    });
    ASSERT_EQ(recorded.navigator->PlayForwards(2.0, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), S_OK);
    ASSERT_EQ(recorded.graph->Run(), S_OK);
    ASSERT_TRUE(recorded.video->WaitFor([](const auto& samples, bool) { return samples.size() >= 5; }));
    ASSERT_EQ(recorded.navigator->PlayForwards(1.0, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), S_OK);
    changed.set_value();
    ASSERT_TRUE(recorded.video->WaitFor([](const auto&, bool ended) { return ended; }));
    const std::vector<REFERENCE_TIME> pictures = TimedStarts(recorded.video->Samples());
    ASSERT_EQ(pictures.size(), disc.size());

    // The first pictures at half their times, the last ones as far apart as the disc's.
    EXPECT_NEAR(static_cast<double>(pictures[1] - pictures[0]) * 2, disc[1] - disc[0], 20);
    const size_t last = pictures.size() - 1;
    EXPECT_NEAR(static_cast<double>(pictures[last] - pictures[last - 1]), disc[last] - disc[last - 1], 10);
    // Each step from one picture to the next is the disc's, at one rate or the other:
    // no jump where the rate changed.
    for (size_t index = 1; index < pictures.size(); ++index) {
        const double step = static_cast<double>(pictures[index] - pictures[index - 1]);
        const double discStep = disc[index] - disc[index - 1];
        EXPECT_TRUE(std::abs(step - discStep) <= 20 || std::abs(step * 2 - discStep) <= 20)
            << index << ": " << step << " for " << discStep;
    }
    // The sound came back.
    const std::vector<RecordedSample> sound = recorded.audio->Samples();
    EXPECT_TRUE(std::any_of(sound.begin(), sound.end(), [](const RecordedSample& sample) { return sample.timed; }));
}

} // namespace
