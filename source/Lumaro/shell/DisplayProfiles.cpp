// Choosing among the display profiles, and switching the display method from the
// desktop menu: to the profile that already uses the method when there are several,
// else for the current profile; then a restart.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostWindow.h"
#include "common/Settings.h"
#include "idl/ShutdownMethod.h"
#include "platform/window/Messages.h"

#include <functional>
#include <string>

namespace HostApp {

bool ChooseDisplayProfile(const std::function<bool(DWORD method)>& fits)
{
    DWORD multipleProfiles = 0;
    Settings::GetDword(L"MultipleDisplayProfiles", 0, &multipleProfiles);
    if (multipleProfiles == 0)
        return false;
    for (DWORD profile = 1; profile <= kDisplayProfileCount; ++profile) {
        const std::wstring name = L"Profile" + std::to_wstring(profile) + L"DisplayMethod";
        DWORD method = osmOverlay;
        Settings::GetDword(name.c_str(), osmOverlay, &method);
        if (fits(method)) {
            Settings::SetUserDword(L"DisplayProfile", profile - 1);
            return true;
        }
    }
    return false;
}

void SaveDisplayProfile(HWND hostWindow, OSDScreenMode method)
{
    if (!ChooseDisplayProfile([method](DWORD profileMethod) { return profileMethod == static_cast<DWORD>(method); }))
        Settings::SaveDisplayMethod(Settings::MainProcessRecord(), method);
    PostMessageW(hostWindow, WM_EXIT_REQUEST, static_cast<WPARAM>(smRestart), 0);
}
}
