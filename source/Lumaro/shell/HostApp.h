#pragma once
// The main program's start and end: the command line and the hand-over to a running
// instance, the refusal tests, the settings and the display method, the host window,
// the frame and the player, the message loop, the teardown in its fixed order, the
// message that explains a failed run, and the exit action the user chose.
#include "Lumaro/display/FullScreenFrameFactory.h"
#include "Lumaro/player/PlayerObject.h"
#include "platform/window/WindowTypes.h"

#include "idl/OSDScreenMode.h"

#include <functional>
#include <string>
#include <vector>

class ResourceLibrary;

namespace HostApp {

// Whether the processor has the MMX instructions (CPUID 1, bit 23); true off x86.
bool ProcessorHasMmx();
// Whether the XML document class can be created through the class table.
bool CanCreateXmlDocument();

// What the start makes: the frame, the player and the two refusal tests. Tests put in
// their own.
struct StartParts {
    std::function<HRESULT(IFullScreenFrame** frame, HWND hostWindow)> createFrame = CreateFullScreenFrame;
    std::function<HRESULT(IFullScreenFrame* frame, PlayerObject** player)> createPlayer = Player::Create;
    std::function<bool()> processorTest = ProcessorHasMmx;
    std::function<bool()> xmlTest = CanCreateXmlDocument;
};

// Blocks SIGINT and SIGTERM in the calling thread, so that every thread it starts
// afterwards inherits the mask and the signals reach Run's loop as a confirmed exit.
// Call at the top of main, before any thread exists.
void BlockExitSignals();

// The program, over its arguments (its name left out). 0, also after a refusal, a
// failed start and a hand-over to a running instance, which end normally after their
// message; 1 when the display went away under the run, which then ended as on a
// confirmed close. A stop signal during the teardown ends the process at once with 1.
int Run(const std::vector<std::wstring>& arguments, const StartParts& parts = {});

// False when LUMARO_SYSTEM_ACTIONS is "0": power actions, the sleep inhibitor lock and
// the sleep notices are then only logged, and nothing reaches the system bus.
bool SystemActionsAllowed();

// Loads the resource library "LumaroResource.txt" of the program folder for the run.
void LoadResources();
// The run's resource library; null when it is missing.
const ResourceLibrary* Resources();
// The library's text of the id; empty without the library or the text.
std::wstring ResourceString(int id);
// The number of display profiles.
inline constexpr DWORD kDisplayProfileCount = 6;
// With "MultipleDisplayProfiles" set, makes the first profile whose
// "Profile<n>DisplayMethod" (osmOverlay when missing) fits the current one
// ("DisplayProfile" n - 1) and answers true; false when there are not several profiles
// or none fits.
bool ChooseDisplayProfile(const std::function<bool(DWORD method)>& fits);
// Switches the display method and restarts the program (WM_APP+20 with smRestart to
// the host window): with "MultipleDisplayProfiles" set, the first of the six profiles
// whose "Profile<n>DisplayMethod" is the method becomes the current profile; otherwise,
// or when none has it, the method is written for the current profile.
void SaveDisplayProfile(HWND hostWindow, OSDScreenMode method);
// Shows the resource library's text of that id (empty when the library or the text is
// missing) in a box titled "Lumaro" of the given type; the answer.
int MessageBoxById(HWND owner, int textId, UINT type);
// Starts "Lumaro /restart" from the running program's folder in a session of its own.
void Restart();
// Asks logind to reboot (true) or power off (false), unforced. With
// LUMARO_SYSTEM_ACTIONS=0 it is only logged ("would reboot", "would power off").
void ShutdownWindows(bool reboot);
// Asks logind to suspend (true) or hibernate (false); logged only, as above.
void SetPowerState(bool standby);
// Creates Direct3D: *failed is 1 and the result 0 when it cannot. Otherwise logs the
// thirteen capabilities of adapter 0's hardware device and answers whether the Direct3D
// method is to be chosen (1) or not (0): when they are sufficient and the renderer is not
// a software one, on which the overlay method costs less.
BOOL ProbeDirect3D(BOOL* failed);
// Always true: the system keeps the newer platform's rules.
bool IsWindowsXPOrLater();

}
