#pragma once
// The display method, chosen at start and fixed for the run.
enum OSDScreenMode : int {
    osmOverlay = 0,
    osmVMR9 = 1,
    osmXcard = 2,
};
