#pragma once
// Folders, runs and reads for the install action's suites. Nothing here asserts.
#include "platform/com/HResult.h"
#include "support/TemporaryFolder.h"

#include <memory>
#include <string>
#include <vector>

class ResourceLibrary;
class TerminalProgram;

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

// A run of the install action (or of another build of it) on a terminal of its own.
std::unique_ptr<TerminalProgram> StartOnTerminal(const std::vector<std::string>& words,
                                                 const std::vector<std::string>& environment = {},
                                                 const std::string& program = LUMARO_INSTALL_ACTION_PROGRAM);

// A library in the data folder whose locale indexes an older version left for
// rebuilding; the result of a plain open (no rebuild allowed) of that library.
bool MakeOldLibrary(const std::string& dataFolder);
HRESULT OpenLibraryPlain(const std::string& dataFolder);

// Registers the program (its path and arguments) as the service; false when it failed.
bool RegisterService(const std::wstring& name, const std::vector<std::string>& command);

// Whether a terminal's output shows a dialog's buttons. Libraries may write
// their own warnings there, so tests look for dialogs rather than for silence.
bool ShowsADialog(const std::string& output);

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
