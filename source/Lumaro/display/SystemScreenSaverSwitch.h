#pragma once
// The desktop's screen saver while the frame is full screen: switched off on entering
// full screen and restored to its saved state on leaving (and when the frame goes).
// Display method 2 shows on the Xcard board, not on the desktop: there the switch
// leaves the screen saver alone.
#include "idl/OSDScreenMode.h"

class SystemScreenSaverSwitch {
public:
    // Saves the screen saver's state and switches it off, unless this switch already
    // did.
    void SwitchOff(OSDScreenMode displayMethod);
    // Writes the saved state back when this switch switched it off.
    void Restore(OSDScreenMode displayMethod);
    bool IsSwitchedOff() const { return switchedOff_; }

private:
    bool switchedOff_ = false;
    bool savedEnabled_ = true;
};
