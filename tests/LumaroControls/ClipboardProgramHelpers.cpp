#include "LumaroControls/ClipboardProgramHelpers.h"

#include "support/OtherClipboardProgram.h"

#include <SDL.h>

namespace controls_test {
namespace {

// Registered while the program starts, so that its child run finds it by name.
const test_support::ChildBody kCopyingProgram("controls-copying-program", [](const test_support::ChildArguments& args) {
    if (args.size() != 3 || SDL_Init(SDL_INIT_VIDEO) != 0)
        return 2;
    const int served = test_support::ServeClipboardText(args[0], args[1], args[2]);
    SDL_Quit();
    return served;
});

} // namespace

const test_support::ChildBody& CopyingProgram()
{
    return kCopyingProgram;
}

} // namespace controls_test
