/*
 * Pairs switching the screen saver off with restoring it, through one flag.
 */
#include "Lumaro/display/SystemScreenSaverSwitch.h"

#include "platform/screen/ScreenSaver.h"

void SystemScreenSaverSwitch::SwitchOff(OSDScreenMode displayMethod)
{
    // A second call would save the already disabled state and lose the original.
    if (displayMethod == osmXcard || switchedOff_)
        return;
    savedEnabled_ = IsScreenSaverEnabled();
    EnableScreenSaver(false);
    switchedOff_ = true;
}

void SystemScreenSaverSwitch::Restore(OSDScreenMode displayMethod)
{
    if (displayMethod == osmXcard || !switchedOff_)
        return;
    EnableScreenSaver(savedEnabled_);
    switchedOff_ = false;
}
