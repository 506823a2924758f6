/*
 * Publishes a service's state as files in a folder of its own and works out that state for other
 * processes. The writing side replaces a text record; the reading side weighs the record against
 * the lock and a probe of the process id. Both sides use one table of keys, which keeps the text
 * form the same in either direction. The service's folder must exist before a record is written,
 * since opening the temporary file does not create it.
 */
#include "platform/service/ServicePublication.h"

#include "platform/fs/FileLock.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t FolderMode = 0755;
constexpr mode_t FileMode = 0644;

// The status record is text: one "key=value" line a field.
struct StatusField {
    const char* key;
    DWORD SERVICE_STATUS_PROCESS::*member;
};

// Drives both writing and reading, so a field added here is handled in both. dwServiceFlags has no
// entry and therefore reads back as 0.
constexpr StatusField StatusFields[] = {
    {"type", &SERVICE_STATUS_PROCESS::dwServiceType},
    {"state", &SERVICE_STATUS_PROCESS::dwCurrentState},
    {"controls", &SERVICE_STATUS_PROCESS::dwControlsAccepted},
    {"exit", &SERVICE_STATUS_PROCESS::dwWin32ExitCode},
    {"specific", &SERVICE_STATUS_PROCESS::dwServiceSpecificExitCode},
    {"checkpoint", &SERVICE_STATUS_PROCESS::dwCheckPoint},
    {"waithint", &SERVICE_STATUS_PROCESS::dwWaitHint},
    {"pid", &SERVICE_STATUS_PROCESS::dwProcessId},
};

std::string StatusFilePath(const std::wstring& name)
{
    return ServiceFolderPath(name) + "status";
}

std::string LockFilePath(const std::wstring& name)
{
    return ServiceFolderPath(name) + "lock";
}

// Must run before anything else can change errno. The false result lets callers write "condition
// || Fail()".
bool Fail()
{
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
}

// The chmod undoes the umask: with umask 077, mkdir alone would leave 0700 and shut other accounts
// out. A folder that already exists counts as success and keeps its mode.
bool MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), FolderMode) == 0)
        return chmod(path.c_str(), FolderMode) == 0 || Fail();
    return errno == EEXIST || Fail();
}

}

bool ReadServiceStatusRecord(const std::wstring& name, SERVICE_STATUS_PROCESS* status)
{
    std::ifstream file(StatusFilePath(name));
    if (!file)
        return false;
    *status = SERVICE_STATUS_PROCESS{};
    std::string line;
    bool stateSeen = false;
    while (std::getline(file, line)) {
        const std::size_t equals = line.find('=');
        DWORD value = 0;
        // Lines without "=" or a number are skipped, and unknown keys match no table entry. For
        // "state=4", equals is 5, so the first five characters are compared and 4 is parsed from
        // what follows.
        if (equals == std::string::npos || std::sscanf(line.c_str() + equals + 1, "%u", &value) != 1)
            continue;
        for (const StatusField& field : StatusFields) {
            if (line.compare(0, equals, field.key) == 0)
                status->*field.member = value;
        }
        stateSeen = stateSeen || line.compare(0, equals, "state") == 0;
    }
    return stateSeen && status->dwCurrentState >= SERVICE_STOPPED && status->dwCurrentState <= SERVICE_PAUSED;
}

namespace {

bool ProcessExists(DWORD pid)
{
    // Signal 0 only probes. EPERM still proves that the process exists, under another account. Id
    // 0 is ruled out first because kill would take it as the caller's own process group and
    // succeed.
    return pid != 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

SERVICE_STATUS_PROCESS Stopped(DWORD exitCode)
{
    SERVICE_STATUS_PROCESS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_STOPPED;
    status.dwWin32ExitCode = exitCode;
    return status;
}

}

bool IsValidServiceName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos;
}

std::string ServiceFolderPath(const std::wstring& name)
{
    return GetRuntimeFolder() + WideToUtf8(name) + "/";
}

std::string ControlSocketPath(const std::wstring& name)
{
    return ServiceFolderPath(name) + "control";
}

bool CreateServiceFolder(const std::wstring& name)
{
    // Searching from index 1 skips the root slash: "/a/b/" makes "/a", then "/a/b".
    std::string runtime = GetRuntimeFolder();
    // Every missing folder above the service's own is made as well.
    for (std::size_t slash = runtime.find('/', 1); slash != std::string::npos; slash = runtime.find('/', slash + 1)) {
        if (!MakeFolder(runtime.substr(0, slash)))
            return false;
    }
    return MakeFolder(ServiceFolderPath(name));
}

bool WriteServiceStatus(const std::wstring& name, const SERVICE_STATUS_PROCESS& status)
{
    std::ostringstream record;
    for (const StatusField& field : StatusFields)
        record << field.key << "=" << status.*field.member << "\n";
    const std::string text = record.str();
    const std::string finalPath = StatusFilePath(name);
    // The process id keeps two writing processes off the same temporary file. Staying in the same
    // folder lets rename replace the record in one step, so a reader finds the old or the new text
    // but no half-written one.
    const std::string temporaryPath = finalPath + "." + std::to_string(getpid()) + ".tmp";
    const UniqueFd file(open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, FileMode));
    if (!file)
        return Fail();
    // A short write counts as a failure, so a truncated record is not renamed into place.
    const bool written = fchmod(file.Get(), FileMode) == 0
        && write(file.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written || rename(temporaryPath.c_str(), finalPath.c_str()) != 0) {
        // unlink may overwrite errno, so the first error is kept for Fail.
        const int error = errno;
        unlink(temporaryPath.c_str());
        errno = error;
        return Fail();
    }
    return true;
}

bool IsServiceRunning(const std::wstring& name)
{
    return IsFileLocked(LockFilePath(name));
}

SERVICE_STATUS_PROCESS QueryPublishedStatus(const std::wstring& name)
{
    // A record is current while the lock is held and its process lives: the lock
    // may already belong to a new instance that has not yet replaced the record of
    // one that died. Read twice, so that a final report written just before the
    // lock was let go is seen.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SERVICE_STATUS_PROCESS status{};
        if (!ReadServiceStatusRecord(name, &status))
            return Stopped(ERROR_SERVICE_NEVER_STARTED);
        // A stopped record needs no lock to be believed. The id is cleared because the process may
        // be gone and its number reused.
        if (status.dwCurrentState == SERVICE_STOPPED) {
            status.dwProcessId = 0;
            status.dwControlsAccepted = 0;
            return status;
        }
        if (IsServiceRunning(name) && ProcessExists(status.dwProcessId))
            return status;
    }
    // Reached when both reads showed a state other than stopped without a held lock and a living
    // process behind it.
    return Stopped(ERROR_PROCESS_ABORTED);
}

bool ServiceLock::Acquire(const std::wstring& name)
{
    return lock_.Acquire(LockFilePath(name), FileMode);
}
