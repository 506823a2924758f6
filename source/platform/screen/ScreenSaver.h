#pragma once
// The desktop's screen saver, with the display's power saving: SDL's one switch.
// Without running video it reads as enabled and switching it changes nothing.

bool IsScreenSaverEnabled();
void EnableScreenSaver(bool enabled);
