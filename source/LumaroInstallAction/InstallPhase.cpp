#include "LumaroInstallAction/InstallPhase.h"

#include "LumaroInstallAction/DataGroup.h"
#include "LumaroInstallAction/DirectXCheck.h"
#include "LumaroInstallAction/FirewallEntries.h"
#include "LumaroInstallAction/MachineValues.h"
#include "LumaroInstallAction/RemoteKeyMap.h"
#include "LumaroInstallAction/ServiceSettings.h"
#include "common/Folders.h"
#include "common/TraceLog.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/fs/WidePath.h"

#include <filesystem>

void RunInstallPhase(const InstallContext& context)
{
    // The key map goes to the folder the system owns machine-wide; no outside
    // receiver program reads it here.
    const std::wstring dataFolder = GetCommonDataFolder();
    std::filesystem::path folder;
    std::error_code error;
    if (const HRESULT hr = PathFromWide(dataFolder, &folder); FAILED(hr))
        GetTraceLog().Error1(hr, L"Failed to create the folder", dataFolder.c_str());
    else
        std::filesystem::create_directories(folder, error);
    WriteRemoteKeyMap(dataFolder + L"irremote.ini");

    FixDatabaseLocale();

    std::wstring udn;
    std::wstring serialNumber;
    const bool newUdn = EnsureUpnpUdn(&udn);
    const bool newSerialNumber = EnsureUpnpSerialNumber(&serialNumber);
    if (newUdn && newSerialNumber)
        WriteUpnpText(context.ProgramFolderFile(L"UPnP.txt"), udn, serialNumber);

    EnsureUpnpPorts();
    // The machine hive's owner writes the stream-typing rows that users' graphs read.
    if (const LONG written = WriteMediaTypeRows())
        GetTraceLog().Error(HRESULT_FROM_WIN32(static_cast<DWORD>(written)), L"Could not write the media type rows");
    // The "NewDVD" marker stays as it is: Linux hides only names that begin with
    // ".", and renaming the marker would hide it from its readers.
    ConfigureServices(context);
    RunDirectXCheck(context);
    AddFirewallEntries(context);
    EnsureDataGroup();
}
