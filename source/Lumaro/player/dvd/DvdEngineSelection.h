#pragma once
// Which DVD engine plays a disc: the graph engine off the Xcard output; on it the
// Xcard DVD control or the MCI device, as "UseRMDVDCtrl" says, with the device as the
// fall-back when the control fails for any reason but the disc's region.
#include "Lumaro/player/engine/DvdEngine.h"
#include "idl/OSDScreenMode.h"

#include <string>

// The engines there are to choose from; an engine not built is null.
struct DvdEngineChoice {
    DvdEngine* directShow = nullptr;
    DvdEngine* mci = nullptr;
    DvdEngine* xcard = nullptr;
};

struct DvdOpenArguments {
    HWND videoWindow = nullptr;
    std::wstring ifoPath;
    BOOL wide = FALSE;
    // -1 for no restriction, else a parental level 1 to 8.
    int parentalLevel = -1;
};

// The engine current from the start: the device for the Xcard output, else the graph.
DvdEngine* DvdEngineAtStart(const DvdEngineChoice& engines, OSDScreenMode displayMethod);
// The engine for an open: on the Xcard output the control when useXcardControl is
// nonzero, else the device; other outputs keep the current one.
DvdEngine* DvdEngineForOpen(const DvdEngineChoice& engines, OSDScreenMode displayMethod, DvdEngine* current,
                            DWORD useXcardControl);
// Opens the disc through *current (chosen first with the "UseRMDVDCtrl" setting, default
// 1); when the Xcard control fails (or is missing) without a region error, the device
// becomes current and opens once more. regionError starts at 0.
BOOL OpenDvdWithSelection(const DvdEngineChoice& engines, OSDScreenMode displayMethod, DvdEngine** current,
                          const DvdOpenArguments& arguments, BOOL* regionError);
