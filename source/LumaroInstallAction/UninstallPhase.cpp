#include "LumaroInstallAction/UninstallPhase.h"

#include "LumaroInstallAction/FirewallEntries.h"
#include "LumaroInstallAction/InstallDialogs.h"
#include "common/Folders.h"
#include "common/Settings.h"
#include "platform/fs/PathDelete.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

#include <string>
#include <vector>

namespace {

struct DataEntry {
    int checkBox;
    const char* name;
};

// In the data folder; a box may stand for several entries.
constexpr DataEntry DataEntries[] = {
    {1004, "MediaLibrary.db"}, {1005, "Thumbnail.db"},   {1005, "Images"},
    {1006, "ImportQueue.dat"}, {1006, "ImportQueue.db"}, {1007, "Usage.db"},
    {1008, "*.xml"},           {1009, "Screenshots"},    {1010, "*.log"},
};

// A database goes with its write-ahead log and that log's index, which a program that
// ended abruptly leaves behind: a new database must never meet an old log.
constexpr const char* kDatabaseCompanions[] = {"-wal", "-shm"};

// Deletes the checked entries that exist. Entries are named inside the data folder
// and removed as what they are there: a link is removed, never followed.
void DeleteCheckedData(HWND dialog)
{
    const std::string dataFolder = WideToUtf8(GetCommonDataFolder());
    std::vector<std::string> paths;
    for (const DataEntry& entry : DataEntries) {
        if (IsDlgButtonChecked(dialog, entry.checkBox) != BST_CHECKED)
            continue;
        const std::string name = entry.name;
        std::vector<std::string> patterns{name};
        if (name.ends_with(".db")) {
            for (const char* companion : kDatabaseCompanions)
                patterns.push_back(name + companion);
        }
        for (const std::string& pattern : patterns) {
            const std::vector<std::string> found = FindEntries(dataFolder + pattern);
            paths.insert(paths.end(), found.begin(), found.end());
        }
    }
    if (!paths.empty())
        DeleteEntries(paths);
}

INT_PTR UninstallDataDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if ((wParam & 0xFFFF) != IDOK)
            return FALSE;
        DeleteCheckedData(dialog);
        EndDialog(dialog, IDOK);
        return TRUE;
    default:
        return FALSE;
    }
}

}

void RunUninstallPhase(const InstallContext& context, bool uninstall)
{
    RemoveFirewallEntries(context);
    if (!uninstall || !context.HasUserInterface())
        return;
    DialogBoxParamW(context.resources, IDD_DELETE_DATA, nullptr, UninstallDataDialog, 0);
    if (ShowMessageDialog(context, IDD_KEEP_SETTINGS) == IDCANCEL)
        RegDeleteTreeW(HKEY_CURRENT_USER, Settings::ProductKey);
}
