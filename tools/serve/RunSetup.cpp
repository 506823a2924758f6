/*
 * Prepares a run's directories, environment variables and registry values. Both entry points
 * change this process's own environment, which programs started with execv inherit, so they have
 * to be called before the first child starts. A failure is printed and returned as false, and what
 * was created or written before it stays in place.
 */
#include "serve/RunSetup.h"

#include "common/ProgramNames.h"
#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace serve {

namespace {

bool SetDword(HKEY root, const std::wstring& name, DWORD value)
{
    RegistryKey key;
    return RegCreateKeyExW(root, Settings::ProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(), nullptr)
        == ERROR_SUCCESS
        && RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value))
        == ERROR_SUCCESS;
}

// The admitted peers are the value names of the key; their data is not read.
bool SetAdmittedPeers(const std::vector<const wchar_t*>& names)
{
    const std::wstring path = std::wstring(Settings::ProductKey) + L"\\UPnPIPAddress";
    // Names left by an earlier run would stay admitted, for instance the private ranges of a LAN
    // run during a later local one, so the key is removed and built anew.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(), nullptr)
        != ERROR_SUCCESS)
        return false;
    for (const wchar_t* name : names) {
        const wchar_t empty = L'\0';
        if (RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(&empty), sizeof(empty))
            != ERROR_SUCCESS)
            return false;
    }
    return true;
}

}

bool PrepareRunFolders(const std::string& runFolder)
{
    const std::pair<const char*, const char*> folders[] = {
        {"LUMARO_DATA_DIR", "data"}, {"LUMARO_CONFIG_DIR", "config"}, {"LUMARO_RUNTIME_DIR", "runtime"}};
    for (const auto& [variable, leaf] : folders) {
        const char* chosen = std::getenv(variable);
        // An empty variable counts as unset. With runFolder "/r" the first default becomes
        // "/r/data/"; joining paths adds no final slash, so it is appended here. A preset value is
        // used as it stands.
        const std::string folder =
            chosen != nullptr && *chosen != '\0' ? chosen : (std::filesystem::path(runFolder) / leaf).string() + "/";
        std::error_code error;
        // A directory that already exists is no error, so a run folder can be reused.
        std::filesystem::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "Cannot create %s: %s\n", folder.c_str(), error.message().c_str());
            return false;
        }
        setenv(variable, folder.c_str(), 1);
    }
    return true;
}

bool ApplyRunSettings(bool lan)
{
    if (lan) {
        // The variable may have been inherited from the caller's environment, so it is removed
        // explicitly.
        unsetenv("LUMARO_LOOPBACK_ONLY");
    } else {
        setenv("LUMARO_LOOPBACK_ONLY", "1", 1);
    }
    const std::vector<const wchar_t*> peers = lan
        ? std::vector<const wchar_t*>{L"127.0.0.1", L"10.0.0.0-10.255.255.255", L"172.16.0.0-172.31.255.255",
                                      L"192.168.0.0-192.168.255.255"}
        : std::vector<const wchar_t*>{L"127.0.0.1"};
    // SetDword stands left of && below, so each value is still attempted after an earlier failure,
    // and one failure is enough to make the result false.
    bool written = SetAdmittedPeers(peers);
    // The run never goes online: a lookup would only fail, slowly.
    for (const wchar_t* lookup : {L"UseAmazon", L"UseAMG", L"UseAudioScrobbler"})
        written = SetDword(HKEY_CURRENT_USER, lookup, 0) && written;
    for (const wchar_t* program : {ProgramName::MediaServer, ProgramName::FileChangeMonitor, ProgramName::Scanner})
        written = SetDword(HKEY_LOCAL_MACHINE, std::wstring(program) + L"Log", 1) && written;
    if (!written)
        std::fprintf(stderr, "Cannot write the run's settings\n");
    return written;
}

}
