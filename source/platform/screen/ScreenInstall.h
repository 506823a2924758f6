#pragma once
// Puts windows on screen for the whole process: from now on a top-level window with a
// caption or a sizing frame is shown by an SDL window, and the user-interface thread's
// message calls take SDL's events. A program that shows windows calls it once before
// its first window; a second call changes nothing.
void InstallScreenWindows();
