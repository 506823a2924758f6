// The desktop's context menu (the tray icon's right click and Shift+F10): its entries
// with the run-time state, and what each command does.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/ContextMenu.h"
#include "Lumaro/shell/DesktopMessages.h"
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostWindow.h"
#include "common/Settings.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Lumaro.h"
#include "idl/ShutdownMethod.h"
#include "platform/screen/Focus.h"
#include "platform/window/Messages.h"

#include <cwchar>
#include <string>

namespace {

// The tray icon passes the mouse message in lParam; these are the button releases.
constexpr LPARAM kLeftButtonUp = 0x202;
constexpr LPARAM kRightButtonUp = 0x205;
// Profile n has the command 3000 + n, so 3001 is profile 1.
constexpr int kFirstProfileCommand = 3001;

// The numbers have to match the command ids in the menu resource, since FindCommand looks entries
// up by them and the chosen command comes back as one of them.
enum MenuCommand : int {
    kExitCommand = 202,
    kOpenFilesCommand = 205,
    kOpenUrlCommand = 209,
    kImportFilesCommand = 210,
    kImportFolderCommand = 211,
    kSharingCommand = 212,
    kAddRootFolderCommand = 214,
    kClearLibraryCommand = 215,
    kOverlayCommand = 228,
    kVmr9Command = 229,
    kXcardCommand = 230,
    kAlwaysOnTopCommand = 232,
    kMonitorModeCommand = 234,
};

// "Profile<n>Name", or the resource's default name formatted with the number.
std::wstring ProfileName(DWORD profile)
{
    const std::wstring setting = L"Profile" + std::to_wstring(profile) + L"Name";
    wchar_t name[513] = {};
    // In bytes, as Settings::GetString expects, not in characters.
    DWORD size = sizeof(name);
    Settings::GetString(setting.c_str(), L"", name, &size);
    if (name[0] != L'\0')
        return name;
    // The format must hold one conversion for an int. If the resource has no text, the name stays
    // empty.
    const std::wstring format = HostApp::ResourceString(10020);
    wchar_t text[600] = {};
    if (!format.empty())
        std::swprintf(text, std::size(text), format.c_str(), static_cast<int>(profile));
    return text;
}

// Whether the application object's yes-or-no question answers yes.
bool AnswersYes(ILumaro* app, HRESULT (ILumaro::*question)(VARIANT_BOOL*))
{
    // A missing application object and a failed call both count as no, so callers need no checks
    // of their own.
    VARIANT_BOOL answer = VARIANT_FALSE;
    return app != nullptr && SUCCEEDED((app->*question)(&answer)) && answer != VARIANT_FALSE;
}

}

bool HostWindow::IsFrameBusy()
{
    return frame_ != nullptr && frame_->IsBusy() != FALSE;
}

LRESULT HostWindow::ShowContextMenu(LPARAM mouseMessage)
{
    // A left click only brings the window to the front; the menu belongs to the right button.
    if (mouseMessage == kLeftButtonUp) {
        SetForegroundWindow(window_);
        return 0;
    }
    if (mouseMessage != kRightButtonUp || frame_ == nullptr || IsFrameBusy())
        return 0;
    std::optional<ContextMenu> menu = ContextMenu::Load(HostApp::Resources());
    if (!menu)
        return 0;
    SetForegroundWindow(window_);
    ComPtr<ILumaro> app;
    // The result is not checked: app may stay null, and the code that uses it tests for that.
    frame_->GetAppObject(app.GetAddressOf());
    // The list is read once and serves both for building the menu and for carrying out the choice,
    // so an entry's position means the same filter in both.
    const std::vector<GraphFilterEntry> filters =
        player_ != nullptr ? Player::GetGraphFilters(player_) : std::vector<GraphFilterEntry>();
    PrepareContextMenu(*menu, app.Get(), filters);
    // The menu is a dialog of its own here: while it is open no other one opens.
    const std::optional<std::string> output = RunDialog(menu->DialogArguments());
    // The dialog may have been open for a while, so the frame is tested again: it can have gone or
    // become busy since the menu appeared.
    if (!output || frame_ == nullptr || IsFrameBusy())
        return 0;
    if (const std::optional<int> command = menu->ChosenCommand(*output))
        OnMenuCommand(*command, app.Get(), filters);
    return 0;
}

void HostWindow::PrepareContextMenu(ContextMenu& menu, ILumaro* app, const std::vector<GraphFilterEntry>& filters)
{
    // Only filters with property pages get an entry, in list order. OnMenuCommand counts by the
    // same rule, so the two loops must change together.
    std::vector<std::wstring> names;
    for (const GraphFilterEntry& filter : filters) {
        if (filter.offersPropertyPages)
            names.push_back(filter.name);
    }
    menu.SetFilterEntries(names, HostApp::ResourceString(10008));

    const Settings::MainRecord& record = Settings::MainProcessRecord();
    DWORD multipleProfiles = 0;
    Settings::GetDword(L"MultipleDisplayProfiles", 0, &multipleProfiles);
    if (MenuItemResource* profiles = menu.At(kProfileMenuPosition)) {
        // The profile submenu is disabled unless "MultipleDisplayProfiles" is set to something
        // other than 0.
        profiles->disabled = multipleProfiles == 0;
        // Bounded by the entries the resource really has as well as by the number of profiles, so
        // the index below stays in range.
        for (DWORD profile = 1; profile <= HostApp::kDisplayProfileCount && profile <= profiles->items.size();
             ++profile) {
            MenuItemResource& entry = profiles->items[profile - 1];
            entry.text = ProfileName(profile);
            // Profiles count from 1 here and from 0 in the record: a stored 0 marks the first
            // entry.
            entry.radioMark = profile - 1 == record.displayProfile;
        }
    }
    if (MenuItemResource* sharing = menu.FindCommand(kSharingCommand)) {
        // Disabled when the application object is missing or does not answer yes.
        sharing->disabled = !AnswersYes(app, &ILumaro::CanEnableDisableUPnP);
        sharing->text = HostApp::ResourceString(AnswersYes(app, &ILumaro::IsUPnPEnabled) ? 10018 : 10017);
    }
    if (MenuItemResource* topmost = menu.FindCommand(kAlwaysOnTopCommand))
        topmost->radioMark = record.alwaysOnTop != 0;
    if (MenuItemResource* monitor = menu.FindCommand(kMonitorModeCommand)) {
        LONG mode = 0;
        // Marked only when the mode is known to be 1; a failed query leaves the entry unmarked.
        monitor->radioMark = app != nullptr && SUCCEEDED(app->GetMonitorMode(&mode)) && mode == 1;
    }
}

void HostWindow::OnMenuCommand(int command, ILumaro* app, const std::vector<GraphFilterEntry>& filters)
{
    // The filter and profile commands are ranges worked out from a base number, so they are tested
    // before the switch over the fixed ones.
    if (command >= kFirstFilterCommand && command < kFirstFilterCommand + static_cast<int>(kMaxFilterEntries)) {
        // The entries count only the filters that offer property pages.
        int index = command - kFirstFilterCommand;
        for (const GraphFilterEntry& filter : filters) {
            // The index drops only at filters that offer pages, because && skips the decrement for
            // the others. With A (none), B, C (none), D and index 1, B lowers it to 0 and D is
            // shown.
            if (filter.offersPropertyPages && index-- == 0) {
                Player::ShowFilterPropertyPages(player_, filter);
                break;
            }
        }
        return;
    }
    if (command >= kFirstProfileCommand
        && command < kFirstProfileCommand + static_cast<int>(HostApp::kDisplayProfileCount)) {
        // Command 3002 becomes profile 2.
        OnProfileCommand(static_cast<DWORD>(command - kFirstProfileCommand + 1));
        return;
    }
    switch (command) {
    case kExitCommand:
        // Posted, like the dialogs below, so the work starts from the message loop after the
        // menu's handler has returned. The message table turns WM_CLOSE into an exit request that
        // the pages must confirm.
        PostMessageW(window_, WM_CLOSE, 0, 0);
        break;
    case kOpenFilesCommand:
        PostMessageW(window_, WM_OPEN_FILE_DIALOG, 0, 0);
        break;
    case kOpenUrlCommand:
        PostMessageW(window_, WM_OPEN_URL_DIALOG, 0, 0);
        break;
    case kImportFolderCommand:
        PostMessageW(window_, WM_IMPORT_PAGE, 0, 0);
        break;
    case kImportFilesCommand:
        PostMessageW(window_, WM_IMPORT_PAGE_SECOND, 0, 0);
        break;
    case kAddRootFolderCommand:
        PostMessageW(window_, WM_ROOT_FOLDER_EDITOR, 0, 0);
        break;
    case kClearLibraryCommand:
        PostMessageW(window_, WM_CLEAR_LIBRARY, 0, 0);
        break;
    case kSharingCommand:
        // The state is asked for afresh at the moment of the command, then reversed.
        if (app != nullptr)
            app->EnableUPnP(AnswersYes(app, &ILumaro::IsUPnPEnabled) ? VARIANT_FALSE : VARIANT_TRUE);
        break;
    case kOverlayCommand:
        HostApp::SaveDisplayProfile(window_, osmOverlay);
        break;
    case kVmr9Command:
        HostApp::SaveDisplayProfile(window_, osmVMR9);
        break;
    case kXcardCommand:
        HostApp::SaveDisplayProfile(window_, osmXcard);
        break;
    case kAlwaysOnTopCommand: {
        Settings::MainRecord& record = Settings::MainProcessRecord();
        // Any value other than 0 counts as on and turns to 0. The record changes before
        // UpdateTopmost, which is given no value of its own, and the setting is written so that
        // the choice lasts.
        record.alwaysOnTop = record.alwaysOnTop == 0 ? 1 : 0;
        Settings::SetUserDword(L"AlwaysOnTop", record.alwaysOnTop);
        frame_->UpdateTopmost();
        break;
    }
    case kMonitorModeCommand:
        if (app != nullptr) {
            LONG mode = 0;
            app->GetMonitorMode(&mode);
            // Mode 0 becomes 1; every other mode goes back to 0.
            app->SetMonitorMode(mode == 0 ? 1 : 0);
        }
        break;
    default:
        break;
    }
}

void HostWindow::OnProfileCommand(DWORD profile)
{
    // Choosing the profile already in use would restart the program for nothing.
    if (profile - 1 == Settings::MainProcessRecord().displayProfile)
        return;
    Settings::SetUserDword(L"DisplayProfile", profile - 1);
    // The restart goes through OnExitRequest like any other exit, so the pages are told first. The
    // profile has been saved by then.
    PostMessageW(window_, WM_EXIT_REQUEST, static_cast<WPARAM>(smRestart), 0);
}
