#include "Lumaro/display/SystemScreenSaverSwitch.h"
#include "platform/screen/ScreenSaver.h"
#include "platform/screen/ScreenTestHelpers.h"

#include <gtest/gtest.h>

namespace {

constexpr RECT kSaverWindowPlace{0, 0, 320, 240};

using SystemScreenSaverSwitchTest = OffscreenTest;

TEST_F(SystemScreenSaverSwitchTest, SwitchesOffOnceAndRestoresTheSavedState)
{
    TestWindow window(kHostStyle | WS_VISIBLE, kSaverWindowPlace, nullptr);
    for (const bool enabledBefore : {true, false}) {
        SCOPED_TRACE(enabledBefore);
        EnableScreenSaver(enabledBefore);
        SystemScreenSaverSwitch saver;
        saver.SwitchOff(osmOverlay);
        EXPECT_TRUE(saver.IsSwitchedOff());
        EXPECT_FALSE(IsScreenSaverEnabled());
        // Switching off again keeps the state saved the first time.
        saver.SwitchOff(osmVMR9);
        saver.Restore(osmVMR9);
        EXPECT_FALSE(saver.IsSwitchedOff());
        EXPECT_EQ(IsScreenSaverEnabled(), enabledBefore);
        // Nothing to restore any more: a change made meanwhile stays.
        EnableScreenSaver(!enabledBefore);
        saver.Restore(osmOverlay);
        EXPECT_EQ(IsScreenSaverEnabled(), !enabledBefore);
    }
}

TEST_F(SystemScreenSaverSwitchTest, TheXcardDisplayLeavesTheDesktopAlone)
{
    TestWindow window(kHostStyle | WS_VISIBLE, kSaverWindowPlace, nullptr);
    EnableScreenSaver(true);
    SystemScreenSaverSwitch saver;
    saver.SwitchOff(osmXcard);
    EXPECT_FALSE(saver.IsSwitchedOff());
    EXPECT_TRUE(IsScreenSaverEnabled());

    // Switched off in another display method, the Xcard display does not restore it.
    saver.SwitchOff(osmOverlay);
    saver.Restore(osmXcard);
    EXPECT_TRUE(saver.IsSwitchedOff());
    EXPECT_FALSE(IsScreenSaverEnabled());
    saver.Restore(osmOverlay);
    EXPECT_TRUE(IsScreenSaverEnabled());
}

}
