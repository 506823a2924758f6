/*
 * Carries out the commit steps in a fixed order, and a step that fails does not keep the next from
 * running. The library is opened, upgraded if need be and closed again before the monitor service
 * is restarted. The upgrade is one closure used both by the dialog and by the path without a
 * dialog, with a flag that keeps it from running twice.
 */
#include "LumaroInstallAction/CommitPhase.h"

#include "LumaroInstallAction/DataGroup.h"
#include "LumaroInstallAction/InstallDialogs.h"
#include "LumaroInstallAction/ScriptEngineVersion.h"
#include "LumaroInstallAction/ServiceRestart.h"
#include "common/Folders.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreResult.h"
#include "platform/fs/FolderAccess.h"
#include "platform/text/Utf.h"

#include <memory>

namespace {

constexpr DWORD LibraryBusyTimeoutMs = 60000;
// The machine hive and its companions: writable by their owner only.
constexpr char MachineHiveName[] = "MachineHive.db";

void UpgradeLibrary(const InstallContext& context, const std::wstring& dataFolder)
{
    std::unique_ptr<MediaStore> store;
    if (FAILED(MediaStore::Create(&store)))
        return;
    const std::wstring library = dataFolder + L"MediaLibrary.db";
    const LCID lcid = GetDatabaseLcid();
    // The first open passes false and so only asks. STORE_E_REBUILD_REQUIRED alone leads to the
    // second open with true; any other result, success or failure, goes straight to the final
    // Close.
    if (store->Open(library, dataFolder, lcid, LibraryBusyTimeoutMs, false) == STORE_E_REBUILD_REQUIRED) {
        bool upgraded = false;
        // The flag is set whatever the second open returns, so a failed upgrade is not tried again
        // below. The locals are captured by reference, so this must not be kept beyond the
        // function.
        const auto upgrade = [&] {
            store->Close();
            store->Open(library, dataFolder, lcid, LibraryBusyTimeoutMs, true);
            upgraded = true;
        };
        if (context.HasUserInterface())
            ShowChoiceDialog(context, upgrade);
        // Every answer upgrades; so does a dialog that could not be shown.
        if (!upgraded)
            upgrade();
    }
    store->Close();
}

}

DWORD GrantFolderAccess(const std::wstring& folder)
{
    const std::optional<gid_t> group = FindDataGroup();
    if (folder.empty() || !group)
        return ERROR_INVALID_PARAMETER;
    // A prefix test, so names that merely begin with the hive's name, such as
    // "MachineHive.db-wal", match too. The 1 taken off sizeof is the terminator.
    return GrantGroupFolderAccess(WideToUtf8(folder), *group, [](const std::string& name) {
        return name.compare(0, sizeof(MachineHiveName) - 1, MachineHiveName) == 0;
    });
}

void RunCommitPhase(const InstallContext& context)
{
    const std::wstring dataFolder = GetCommonDataFolder();
    // Cuts the last character, the trailing separator. For an empty name the length wraps to npos
    // and the result is empty, which GrantFolderAccess answers with ERROR_INVALID_PARAMETER.
    const DWORD granted = GrantFolderAccess(dataFolder.substr(0, dataFolder.size() - 1));
    if (granted != ERROR_SUCCESS)
        GetTraceLog().Error(HRESULT_FROM_WIN32(granted), L"Could not share the data folder with its group");

    UpgradeLibrary(context, dataFolder);

    if (!RestartMonitorService())
        ShowMessageDialog(context, IDD_SERVICE_OR_SCRIPT_PROBLEM);
    if (context.HasUserInterface() && !CheckScriptEngineVersion())
        ShowMessageDialog(context, IDD_SERVICE_OR_SCRIPT_PROBLEM);
}
