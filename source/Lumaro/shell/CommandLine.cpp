/*
 * Turns the argument list into options and passes a second start's request on to the window of an
 * instance already running. ScanCommandLine fills the options, and HandOverToRunningInstance reads
 * them to choose which messages to send.
 */
#include "Lumaro/shell/CommandLine.h"

#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/HostMessages.h"
#include "platform/window/Atoms.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <cwchar>

namespace {

constexpr std::wstring_view kProfileWord = L"/profile";

void StoreDisplayProfile(const std::wstring& word)
{
    // "/profile3" stores 2. A bare "/profile" or one followed by letters parses as 0 and stores
    // nothing.
    const long number = std::wcstol(word.c_str() + kProfileWord.size(), nullptr, 10);
    if (number > 0)
        Settings::SetUserDword(L"DisplayProfile", static_cast<DWORD>(number - 1));
}

std::wstring JoinedFrom(const std::vector<std::wstring>& arguments, std::size_t first)
{
    std::wstring joined;
    for (std::size_t i = first; i < arguments.size(); ++i)
        joined += (i > first ? L" " : L"") + arguments[i];
    return joined;
}

}

CommandLineOptions ScanCommandLine(const std::vector<std::wstring>& arguments)
{
    CommandLineOptions options;
    // The words after "/play" are scanned too: "/play a /menu" gives the path "a /menu" and also
    // sets menu.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& word = arguments[i];
        if (word == L"/debug")
            options.debug = true;
        else if (word == L"/power")
            options.power = true;
        else if (word == L"/restart")
            options.restart = true;
        else if (word == L"/menu")
            options.menu = true;
        else if (word.starts_with(kProfileWord))
            StoreDisplayProfile(word);
        else if (word == L"/play")
            options.playPath = JoinedFrom(arguments, i + 1);
    }
    return options;
}

void SendPlayPath(HWND hostWindow, const std::wstring& path)
{
    if (path.empty())
        return;
    const ATOM atom = GlobalAddAtomW(path.c_str());
    // SendMessageW returns after the window has handled the message, so the atom still exists
    // while the receiver looks it up; a posted message could arrive after the deletion.
    SendMessageW(hostWindow, WM_PLAY_ATOM, atom, 0);
    GlobalDeleteAtom(atom);
}

bool HandOverToRunningInstance(const CommandLineOptions& options)
{
    // With "/restart" no window is looked for, so the caller carries on as if it were the first
    // instance.
    const HWND running = options.restart ? nullptr : FindWindowW(kHostWindowClass, nullptr);
    if (running == nullptr)
        return false;
    SendPlayPath(running, options.playPath);
    if (options.power)
        SendMessageW(running, WM_POWER_BUTTON, 0, 0);
    else if (options.menu)
        SendMessageW(running, WM_SHOW_HOME, 0, 0);
    return true;
}
