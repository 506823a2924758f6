/*
 * Routes a disc to one of the engines and keeps the caller's pointer on the engine in use. On the
 * Xcard output the setting is read again at each open, so a change takes effect with the next
 * disc. The pointer is moved before the engine is opened, so after a failure it names the last one
 * tried.
 */
#include "Lumaro/player/dvd/DvdEngineSelection.h"

#include "common/Settings.h"

DvdEngine* DvdEngineAtStart(const DvdEngineChoice& engines, OSDScreenMode displayMethod)
{
    return displayMethod == osmXcard ? engines.mci : engines.directShow;
}

DvdEngine* DvdEngineForOpen(const DvdEngineChoice& engines, OSDScreenMode displayMethod, DvdEngine* current,
                            DWORD useXcardControl)
{
    if (displayMethod != osmXcard)
        return current;
    return useXcardControl != 0 ? engines.xcard : engines.mci;
}

BOOL OpenDvdWithSelection(const DvdEngineChoice& engines, OSDScreenMode displayMethod, DvdEngine** current,
                          const DvdOpenArguments& arguments, BOOL* regionError)
{
    *regionError = FALSE;
    // Stays false off the Xcard output, so a failed open there does not go on to the device.
    bool usesXcardControl = false;
    if (displayMethod == osmXcard) {
        DWORD useXcardControl = 1;
        Settings::GetDword(L"UseRMDVDCtrl", 1, &useXcardControl);
        *current = DvdEngineForOpen(engines, displayMethod, *current, useXcardControl);
        usesXcardControl = useXcardControl != 0;
    }
    DvdEngine* engine = *current;
    // A null engine counts as a failed open, which lets a missing control fall through to the
    // device.
    if (engine != nullptr
        && engine->Open(arguments.videoWindow, arguments.ifoPath, arguments.wide, arguments.parentalLevel, regionError))
        return TRUE;
    if (!usesXcardControl || *regionError || engines.mci == nullptr)
        return FALSE;
    *current = engines.mci;
    return engines.mci->Open(arguments.videoWindow, arguments.ifoPath, arguments.wide, arguments.parentalLevel,
                             regionError);
}
