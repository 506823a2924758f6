// The DVD Navigator's playback rates on discs made at test time, its video and audio
// pins on recorders: at a forward rate the pictures' times run that much faster or
// slower than the disc's, and sound comes only at the normal rate; backward play shows
// one key picture a navigation unit towards the title's start, where the disc plays on
// forwards.
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DvdInterfaces.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/dvd/DvdNavigator.h"
#include "platform/dshow/dvd/DvdTimeCodes.h"
#include "platform/dshow/installed/DemuxTestHelpers.h"
#include "platform/dshow/installed/GraphLayer.h"
#include "platform/text/Utf.h"
#include "support/DvdDiscs.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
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

    // The title time (90 kHz) of the place the navigator reports; -1 when it has none.
    std::int64_t ReportedTime()
    {
        DVD_PLAYBACK_LOCATION2 location{};
        if (FAILED(navigator->GetCurrentLocation(&location)) || location.TitleNum == 0)
            return -1;
        return dvd::TicksOfHmsf(location.TimeCode, 25);
    }

    // The rates of the rate-change events posted so far (x 10,000).
    std::vector<LONG_PTR> RateChanges()
    {
        std::vector<LONG_PTR> rates;
        LONG code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        while (graph->GetEvent(&code, &first, &second, 0) == S_OK) {
            if (code == EC_DVD_PLAYBACK_RATE_CHANGE)
                rates.push_back(first);
            graph->FreeEventParams(code, first, second);
        }
        return rates;
    }

    DVD_DOMAIN Domain()
    {
        DVD_DOMAIN domain = DVD_DOMAIN_Stop;
        navigator->GetCurrentDomain(&domain);
        return domain;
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

TEST_F(DvdNavigatorRatesTest, BackwardPlayIsRefusedInAMenuAndAfterTheDiscsEnd)
{
    // After the end: nothing starts again, and the pins stay ended.
    RecordedNavigator ended;
    ASSERT_EQ(ended.Build(VideoTs()), S_OK);
    const size_t pictures = ended.PlayToEnd().size();
    ASSERT_GE(pictures, 10u);
    EXPECT_EQ(ended.navigator->PlayBackwards(2.0, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), E_FAIL);
    EXPECT_EQ(ended.Domain(), DVD_DOMAIN_Stop);
    EXPECT_TRUE(ended.video->Ended());
    EXPECT_EQ(TimedStarts(ended.video->Samples()).size(), pictures);

    // In the root menu: the menu stays.
    RecordedNavigator menu;
    ASSERT_EQ(menu.Build(VideoTs()), S_OK);
    ASSERT_EQ(menu.graph->Run(), S_OK);
    ASSERT_TRUE(menu.video->WaitFor([](const auto& samples, bool) { return !samples.empty(); }));
    ASSERT_EQ(menu.navigator->ShowMenu(DVD_MENU_Root, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), S_OK);
    ASSERT_EQ(menu.Domain(), DVD_DOMAIN_VideoTitleSetMenu);
    EXPECT_EQ(menu.navigator->PlayBackwards(2.0, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), E_FAIL);
    EXPECT_EQ(menu.Domain(), DVD_DOMAIN_VideoTitleSetMenu);

    for (RecordedNavigator* recorded : {&ended, &menu}) {
        const std::vector<LONG_PTR> rates = recorded->RateChanges();
        EXPECT_TRUE(std::none_of(rates.begin(), rates.end(), [](LONG_PTR rate) { return rate < 0; }));
    }
}

// Whether a video unit is a key (I) picture: the coding type of its picture header.
bool IsKeyPicture(const std::string& unit)
{
    const size_t header = unit.find(std::string("\0\0\1\0", 4));
    return header != std::string::npos && header + 5 < unit.size()
        && ((static_cast<unsigned char>(unit[header + 5]) >> 3) & 7) == 1;
}

constexpr std::int64_t kTicksPerSecond = 90000;
const std::string kSequenceEnd("\0\0\1\xB7", 4);

// A picture delivered on the video pin, with the title time the navigator reported
// when it came.
struct ReportedPicture {
    RecordedSample sample;
    std::int64_t reported = -1;
};

// The 45 s disc of one title in units of one second (a picture group each).
class DvdNavigatorBackwardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        discFolder_ = new test_support::TemporaryFolder("lumaro-dvdnav-backward");
        ifo_ = dvd_test::MakeLongTitleDvd(discFolder_->Path(), 45);
    }
    static void TearDownTestSuite() { delete discFolder_; }

    void SetUp() override
    {
        ASSERT_FALSE(ifo_.empty()) << "ffmpeg or dvdauthor did not make the disc";
        ASSERT_EQ(recorded_.Build(discFolder_->Path() + "/disc/VIDEO_TS"), S_OK);
        // Each picture with the time reported while it is delivered.
        recorded_.video->SetReceiveHook([this](REFERENCE_TIME) {
            const std::int64_t reported = recorded_.ReportedTime();
            std::unique_lock lock(reportedLock_);
            reported_.push_back(reported);
            if (hold_ && reported >= 0 && reported <= *hold_) {
                // Held until a command's flush clears the recorder.
                hold_.reset();
                held_.set_value(reported);
                lock.unlock();
                recorded_.video->WaitFor([](const auto& samples, bool) { return samples.empty(); });
                lock.lock();
                reported_.clear();
            }
        });
        // From 30 s into the title, before the graph runs.
        DVD_HMSF_TIMECODE thirty{0, 0, 30, 0};
        ASSERT_EQ(recorded_.navigator->PlayAtTimeInTitle(1, &thirty, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr),
                  S_OK);
    }

    // The pictures recorded (since the last flush) with their reported times.
    std::vector<ReportedPicture> Pictures()
    {
        const std::vector<RecordedSample> samples = recorded_.video->Samples();
        std::lock_guard lock(reportedLock_);
        std::vector<ReportedPicture> pictures;
        for (size_t index = 0; index < samples.size() && index < reported_.size(); ++index)
            pictures.push_back({samples[index], reported_[index]});
        return pictures;
    }

    // From a unit's key picture at the title time from on, every picture of the title
    // (25 a second) in the disc's order, timed at the normal rate.
    static void ExpectNormalPlayToTheEnd(std::vector<ReportedPicture> pictures, std::int64_t from)
    {
        // Where the disc stops, the last picture is pushed out with a sequence end after
        // the disc left the title: neither has a place.
        ASSERT_GE(pictures.size(), 2u);
        EXPECT_EQ(pictures.back().sample.bytes, kSequenceEnd);
        pictures.resize(pictures.size() - 2);
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(pictures.front().reported, from);
        EXPECT_TRUE(pictures.front().sample.timed && IsKeyPicture(pictures.front().sample.bytes));
        const double seconds = 45.0 - static_cast<double>(from) / kTicksPerSecond;
        EXPECT_NEAR(static_cast<double>(pictures.size()), seconds * 25 - 1, 2);
        REFERENCE_TIME last = pictures.front().sample.start;
        for (size_t index = 1; index < pictures.size(); ++index) {
            EXPECT_GE(pictures[index].reported, pictures[index - 1].reported) << index;
            if (pictures[index].sample.timed)
                last = pictures[index].sample.start;
        }
        EXPECT_GE(pictures.back().reported, 44 * kTicksPerSecond);
        EXPECT_NEAR(static_cast<double>(last - pictures.front().sample.start) / 10000000, seconds, 1.5);
    }

    static test_support::TemporaryFolder* discFolder_;
    static std::string ifo_;
    RecordedNavigator recorded_;
    std::mutex reportedLock_;
    std::vector<std::int64_t> reported_;
    // The reported time at or below which the video pin holds its picture.
    std::optional<std::int64_t> hold_;
    std::promise<std::int64_t> held_;
};

test_support::TemporaryFolder* DvdNavigatorBackwardTest::discFolder_ = nullptr;
std::string DvdNavigatorBackwardTest::ifo_;

TEST_F(DvdNavigatorBackwardTest, KeyPicturesGoBackAUnitAtATimeAndTheTitlesStartPlaysOnForwards)
{
    ASSERT_EQ(recorded_.navigator->PlayBackwards(2.0, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), S_OK);
    ASSERT_TRUE(recorded_.PlayToEnd().size() > 0);
    const std::vector<ReportedPicture> pictures = Pictures();

    // Backward: key pictures only, each followed by a sequence end, the reported time
    // going down a unit at a time, each picture due half a unit after the one before.
    size_t index = 0;
    std::vector<ReportedPicture> backward;
    for (; index + 1 < pictures.size(); index += 2) {
        const ReportedPicture& picture = pictures[index];
        if (!backward.empty() && picture.reported >= backward.back().reported)
            break;
        ASSERT_TRUE(picture.sample.timed) << index;
        EXPECT_TRUE(IsKeyPicture(picture.sample.bytes)) << index;
        EXPECT_EQ(pictures[index + 1].sample.bytes, kSequenceEnd) << index;
        backward.push_back(picture);
    }
    ASSERT_GE(backward.size(), 20u);
    EXPECT_NEAR(backward.front().reported, 30 * kTicksPerSecond, kTicksPerSecond);
    EXPECT_EQ(backward.back().reported, 0);
    for (size_t step = 1; step < backward.size(); ++step) {
        const std::int64_t back = backward[step - 1].reported - backward[step].reported;
        EXPECT_TRUE(back > 0 && back <= 2 * kTicksPerSecond) << step << ": " << back;
        const REFERENCE_TIME due = backward[step].sample.start - backward[step - 1].sample.start;
        EXPECT_NEAR(due, 5000000, 100000) << step;
    }

    // Forwards again from the title's start at the normal rate, after the last picture
    // shown backwards, to the title's end, with sound.
    ASSERT_LT(index, pictures.size());
    const std::vector<ReportedPicture> forward(pictures.begin() + static_cast<std::ptrdiff_t>(index), pictures.end());
    ExpectNormalPlayToTheEnd(forward, 0);
    EXPECT_GE(forward.front().sample.start, backward.back().sample.start + 5000000);
    EXPECT_FALSE(recorded_.audio->Samples().empty());

    EXPECT_EQ(recorded_.RateChanges(), (std::vector<LONG_PTR>{-20000, 10000}));
}

TEST_F(DvdNavigatorBackwardTest, ForwardPlayMidwayGoesOnFromTheStartOfTheUnitShown)
{
    ASSERT_EQ(recorded_.navigator->PlayBackwards(4.0, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), S_OK);
    {
        std::lock_guard lock(reportedLock_);
        hold_ = 20 * kTicksPerSecond;
    }
    std::future<std::int64_t> held = held_.get_future();
    ASSERT_EQ(recorded_.graph->Run(), S_OK);
    ASSERT_EQ(held.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::int64_t shown = held.get();
    EXPECT_GE(shown, 18 * kTicksPerSecond);

    ASSERT_EQ(recorded_.navigator->PlayForwards(1.0, DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr), S_OK);
    ASSERT_TRUE(recorded_.video->WaitFor([](const auto&, bool ended) { return ended; }));
    const std::vector<ReportedPicture> forward = Pictures();
    ASSERT_FALSE(forward.empty());
    EXPECT_LE(forward.front().reported, shown);
    EXPECT_GE(forward.front().reported, shown - kTicksPerSecond);
    ExpectNormalPlayToTheEnd(forward, forward.front().reported);
    // The reader, behind the picture held, may have met the title's start itself
    // while the command flushed.
    const std::vector<LONG_PTR> rates = recorded_.RateChanges();
    EXPECT_TRUE(rates == (std::vector<LONG_PTR>{-40000, 10000})
                || rates == (std::vector<LONG_PTR>{-40000, 10000, 10000}))
        << ::testing::PrintToString(rates);
}

} // namespace
