#pragma once
// Folders, runs and reads for the install action's suites. Nothing here asserts.
#include "platform/com/HResult.h"
#include "support/TemporaryFolder.h"

#include <memory>
#include <string>
#include <vector>

class ResourceLibrary;

namespace install_test {

// Points the data, config, install and runtime folders into a fresh folder for
// the life of the object, puts "LumaroResource.txt" into the install folder,
// switches the install action's log on and names the test's own group as the
// data group, so that no run ever creates a group.
class InstallFolders {
public:
    InstallFolders();
    ~InstallFolders();
    InstallFolders(const InstallFolders&) = delete;
    InstallFolders& operator=(const InstallFolders&) = delete;

    std::string Base() const { return folder_.Path(); }
    // Both end in "/".
    std::string Data() const { return folder_.Path() + "/data/"; }
    std::string Install() const { return folder_.Path() + "/install/"; }
    std::string Log() const;
    // The log's lines that begin with "I:" or "E:", without their time stamps.
    std::vector<std::string> LogLines() const;

private:
    test_support::TemporaryFolder folder_{"lumaro-install"};
};

// The install action run with the words as its arguments and standard input on a
// pipe (no terminal); its exit code, -1 when it did not end in time.
int RunInstallAction(const std::vector<std::string>& words, const std::vector<std::string>& environment = {});

// The program's resources as the tests read them: the message of a dialog.
const ResourceLibrary& Resources();
std::string DialogMessage(int id);

// A machine value as text ("" when missing or not REG_SZ) or DWORD (0 otherwise);
// *type gets the stored type (REG_NONE when missing).
std::wstring MachineText(const wchar_t* name);
DWORD MachineDword(const wchar_t* name, DWORD* type = nullptr);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
void MakeExecutable(const std::string& path, const std::string& script);

}
