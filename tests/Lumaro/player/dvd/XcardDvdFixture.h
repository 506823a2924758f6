#pragma once
// What the suites of the DVD engines on the simulated Xcard board share: the plain DVD
// folder of MakeDvdFolder made once for the suite, the board's simulation switched on
// around every test, the device's and the DVD control's logged calls, and a player that
// keeps the DVD state the engine hands over at its stop.
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/devices/XcardDvdControl.h"
#include "platform/devices/mci/ReelMagicDevice.h"
#include "support/DvdDiscs.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace dvd_test {

class XcardDvdFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<test_support::TemporaryFolder>("lumaro-xcard-dvd");
        ifo_ = MakeDvdFolder(folder_->Path());
    }
    static void TearDownTestSuite()
    {
        ifo_.clear();
        folder_.reset();
    }

    // A suite's own SetUp calls this first and returns on a fatal failure.
    void SetUp() override
    {
        ASSERT_FALSE(ifo_.empty()) << "ffmpeg or dvdauthor did not make the disc";
        ::setenv("LUMARO_XCARD_SIMULATION", "1", 1);
    }
    // A suite's own TearDown calls this last.
    void TearDown() override { ::unsetenv("LUMARO_XCARD_SIMULATION"); }

    // The disc's VIDEO_TS.IFO.
    static const std::string& Ifo() { return ifo_; }

    // The device's logged calls of that message since the last clear.
    static int MciCalls(UINT message)
    {
        const std::vector<MciCall> calls = MciCallLog();
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](const MciCall& call) { return call.message == message; }));
    }
    // The texts of the disc's streams on an engine that opened it: German, then English
    // after a change of language and German again after another; no subtitle; angle 1.
    static void ExpectTheDiscsStreamTexts(DvdEngine& engine)
    {
        std::wstring text;
        engine.GetAudioText(&text);
        EXPECT_EQ(text, L"1. German DD 2CH");
        engine.ChangeLanguage();
        engine.GetAudioText(&text);
        EXPECT_EQ(text, L"2. English DD 2CH");
        engine.ChangeLanguage();
        engine.GetAudioText(&text);
        EXPECT_EQ(text, L"1. German DD 2CH");
        engine.GetSubtitleText(&text);
        EXPECT_EQ(text, L"SUBTITLE OFF");
        engine.GetAngleText(&text);
        EXPECT_EQ(text, L"Angle 1");
    }
    // The DVD control's logged calls that start with prefix, in order.
    static std::vector<std::string> ControlCalls(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& call : XcardDvdControlLog()) {
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        }
        return found;
    }

private:
    static inline std::unique_ptr<test_support::TemporaryFolder> folder_;
    static inline std::string ifo_;
};

// Keeps the DVD state the engine hands over at its stop.
class DvdStatePlayer final : public engine_test::StubEnginePlayer {
public:
    ComPtr<IStream> state;
    void StoreStopPosition(std::int64_t, IStream* dvdState) override { state = dvdState; }
};

} // namespace dvd_test
