/*
 * Gives the install action's tests a private set of folders, starts the program against them and
 * reads back what it left in files, settings and the log. An InstallFolders object must exist
 * first: its constructor points the environment at the folders, and the settings written here and
 * the programs started later depend on that. Its destructor stops leftover services before it
 * clears the variables. The environment belongs to the whole process, so two such objects must not
 * overlap in time.
 */
#include "LumaroInstallAction/InstallActionTestHelpers.h"

#include "LumaroInstallAction/ServiceSettings.h"
#include "common/ProductKeyValues.h"
#include "common/sqlite/SqliteConnection.h"
#include "medialib/store/MediaStore.h"
#include "platform/service/ServiceTestHelpers.h"
#include "platform/shell/ResourceLibrary.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/TerminalProgram.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <grp.h>
#include <sys/stat.h>

namespace install_test {

namespace {

namespace fs = std::filesystem;

const std::string ResourceFile = LUMARO_RESOURCE_FILE;

}

InstallFolders::InstallFolders()
{
    chmod(folder_.Path().c_str(), 0755);
    // The folders have to exist before the copy below, because copy_file creates no parent
    // folders.
    for (const char* name : {"data", "config", "install", "run"})
        fs::create_directories(folder_.File(name));
    fs::copy_file(ResourceFile, Install() + "LumaroResource.txt");
    // These come before the settings writes below, since the machine hive lies in the data folder.
    // The last argument, 1, replaces a value inherited from the caller's environment.
    setenv("LUMARO_DATA_DIR", Data().c_str(), 1);
    setenv("LUMARO_CONFIG_DIR", folder_.File("config").c_str(), 1);
    setenv("LUMARO_INSTALL_DIR", Install().c_str(), 1);
    setenv("LUMARO_RUNTIME_DIR", folder_.File("run").c_str(), 1);
    settings_test::WriteDword(HKEY_LOCAL_MACHINE, L"LumaroInstallActionLog", 1);
    // getgrgid returns null when the group id has no entry in the group database, as can happen in
    // a container; "nogroup" is then written instead.
    const group* own = getgrgid(getgid());
    settings_test::WriteString(HKEY_LOCAL_MACHINE, L"DataGroup", Utf8ToWide(own != nullptr ? own->gr_name : "nogroup"));
}

// The body runs before folder_ is destroyed, so the run folder can still be listed while services
// are being stopped.
InstallFolders::~InstallFolders()
{
    // A test that failed half-way leaves no service running.
    std::error_code error;
    // With the error code, a run folder that cannot be opened gives an empty loop instead of an
    // exception, which would end the process when thrown out of a destructor.
    for (const auto& entry : fs::directory_iterator(folder_.File("run"), error)) {
        const std::wstring name = Utf8ToWide(entry.path().filename().string());
        const SERVICE_STATUS_PROCESS status = service_test::Status(name);
        // A process id of 0 must not reach kill, which would then signal the test's own process
        // group.
        if (status.dwCurrentState != SERVICE_STOPPED && status.dwProcessId != 0) {
            kill(static_cast<pid_t>(status.dwProcessId), SIGTERM);
            service_test::WaitForState(name, SERVICE_STOPPED);
        }
    }
    for (const char* name : {"LUMARO_DATA_DIR", "LUMARO_CONFIG_DIR", "LUMARO_INSTALL_DIR", "LUMARO_RUNTIME_DIR"})
        unsetenv(name);
}

std::string InstallFolders::Log() const
{
    return ReadText(Data() + "LumaroInstallAction.log");
}

// Joins a line's first two characters to the text from its first blank on, so "I:stamp Some text"
// becomes "I: Some text". Lines without a colon in second place, or without a blank, are dropped.
std::vector<std::string> InstallFolders::LogLines() const
{
    std::vector<std::string> lines;
    std::istringstream log(Log());
    for (std::string line; std::getline(log, line);) {
        // getline splits at "\n" only, so a line ended by "\r\n" still carries the "\r".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t blank = line.find(' ');
        if (line.size() > 2 && line[1] == ':' && blank != std::string::npos)
            lines.push_back(line.substr(0, 2) + line.substr(blank));
    }
    return lines;
}

// A program that could not be started also gives -1. Closing the input makes a read from it meet
// end of file instead of waiting.
int RunInstallAction(const std::vector<std::string>& words, const std::vector<std::string>& environment)
{
    ChildProgram program(LUMARO_INSTALL_ACTION_PROGRAM, words, environment);
    if (!program.Started())
        return -1;
    program.CloseInput();
    return program.Wait(std::chrono::seconds(120));
}

std::unique_ptr<TerminalProgram> StartOnTerminal(const std::vector<std::string>& words,
                                                 const std::vector<std::string>& environment,
                                                 const std::string& program)
{
    return std::make_unique<TerminalProgram>(program, words, environment);
}

// Lets the store create a complete library, then changes one property row behind its back through
// plain SQLite. The inner block destroys the store before the second connection opens the same
// file.
bool MakeOldLibrary(const std::string& dataFolder)
{
    const std::wstring folder = Utf8ToWide(dataFolder);
    {
        std::unique_ptr<MediaStore> store;
        if (FAILED(MediaStore::Create(&store))
            || FAILED(store->Open(folder + L"MediaLibrary.db", folder, LOCALE_USER_DEFAULT, 5000, false)))
            return false;
        store->Close();
    }
    SqliteConnection connection;
    return OpenSqliteConnection(dataFolder + "MediaLibrary.db", &connection) == SQLITE_OK
        && sqlite3_exec(connection.get(), "update FileProp set Value = 1 where Id = 0", nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

HRESULT OpenLibraryPlain(const std::string& dataFolder)
{
    const std::wstring folder = Utf8ToWide(dataFolder);
    std::unique_ptr<MediaStore> store;
    HRESULT hr = MediaStore::Create(&store);
    if (SUCCEEDED(hr))
        hr = store->Open(folder + L"MediaLibrary.db", folder, LOCALE_USER_DEFAULT, 5000, false);
    if (store)
        store->Close();
    return hr;
}

// The service is registered for start on demand, so nothing runs until a test starts it. Both
// handles close on return, but the registration stays.
bool RegisterService(const std::wstring& name, const std::vector<std::string>& command)
{
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const std::wstring commandLine = service_test::ServiceCommandLine(command);
    ServiceHandle service(CreateServiceW(manager.Get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                         commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    return static_cast<bool>(service);
}

bool ShowsADialog(const std::string& output)
{
    return output.find("  [1] ") != std::string::npos;
}

// Loaded on the first call and shared from then on. It reads the source resource file, not the
// copy in the install folder.
const ResourceLibrary& Resources()
{
    static const std::unique_ptr<ResourceLibrary> resources = ResourceLibrary::Load(ResourceFile);
    return *resources;
}

// An unknown id yields a readable text such as "(no dialog 130)", so a failed wait for it shows
// the cause.
std::string DialogMessage(int id)
{
    const DialogTemplate* dialog = Resources().FindDialog(id);
    return dialog != nullptr ? WideToUtf8(dialog->message) : "(no dialog " + std::to_string(id) + ")";
}

std::wstring MachineText(const wchar_t* name)
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Settings::ProductKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return {};
    wchar_t text[256] = {};
    // Holding back one character keeps the last element zero, so a value stored without a
    // terminator still ends properly. A value too long for the rest fails the query and reads as
    // empty.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    return text;
}

// A value of another type returns 0 but still reports its real type, which lets a test tell a
// stored 0 from a wrong type.
DWORD MachineDword(const wchar_t* name, DWORD* type)
{
    DWORD storedType = REG_NONE;
    DWORD value = 0;
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Settings::ProductKey, 0, KEY_READ, key.Put()) == ERROR_SUCCESS) {
        // Larger than a DWORD so that a short text value can be queried as well and its type
        // reported.
        BYTE data[64] = {};
        DWORD size = sizeof(data);
        if (RegQueryValueExW(key.Get(), name, nullptr, &storedType, data, &size) == ERROR_SUCCESS
            && storedType == REG_DWORD)
            std::memcpy(&value, data, sizeof(value));
    }
    if (type != nullptr)
        *type = storedType;
    return value;
}

// A file that does not exist reads as an empty string, so callers may poll for one that is still
// to be written.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void MakeExecutable(const std::string& path, const std::string& script)
{
    WriteText(path, script);
    chmod(path.c_str(), 0755);
}

}
