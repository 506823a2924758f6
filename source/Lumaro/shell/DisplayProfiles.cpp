// Switching the display method from the desktop menu: to the profile that already uses
// the method when there are several, else for the current profile; then a restart.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostWindow.h"
#include "common/Settings.h"
#include "idl/ShutdownMethod.h"
#include "platform/window/Messages.h"

#include <string>

namespace HostApp {

void SaveDisplayProfile(HWND hostWindow, OSDScreenMode method)
{
    Settings::MainRecord& record = Settings::MainProcessRecord();
    DWORD multipleProfiles = 0;
    Settings::GetDword(L"MultipleDisplayProfiles", 0, &multipleProfiles);
    bool profileChosen = false;
    if (multipleProfiles != 0) {
        for (DWORD profile = 1; profile <= kDisplayProfileCount && !profileChosen; ++profile) {
            const std::wstring name = L"Profile" + std::to_wstring(profile) + L"DisplayMethod";
            DWORD profileMethod = osmOverlay;
            Settings::GetDword(name.c_str(), osmOverlay, &profileMethod);
            if (profileMethod == static_cast<DWORD>(method)) {
                Settings::SetUserDword(L"DisplayProfile", profile - 1);
                profileChosen = true;
            }
        }
    }
    if (!profileChosen)
        Settings::SaveDisplayMethod(record, method);
    PostMessageW(hostWindow, WM_EXIT_REQUEST, static_cast<WPARAM>(smRestart), 0);
}

}
