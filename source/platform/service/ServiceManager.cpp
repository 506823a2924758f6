/*
 * Carries out the service manager calls in the calling process. OpenSCManagerW, OpenServiceW and
 * CreateServiceW put a name and its rights into a handle; the calls on a service, apart from
 * closing, go through Find, which checks the handle's kind and right first. Configuration calls
 * then read or write the stored registration, while start, control and status calls deal with the
 * running instance through its lock, published record and control socket. The handle holds no
 * service state, so calls look it up afresh.
 */
#include "platform/service/ServiceManager.h"

#include "platform/com/UniqueFd.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Time.h"
#include "platform/service/ServiceControlChannel.h"
#include "platform/service/ServiceProcess.h"
#include "platform/service/ServicePublication.h"
#include "platform/service/ServiceRegistration.h"
#include "platform/service/ServiceSupervisor.h"
#include "platform/text/Utf.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int StartTimeoutMilliseconds = 30000;
// How long a start waits for an instance that reported its stop to let go of the
// service, and how often it looks.
constexpr ULONGLONG LetGoMilliseconds = 5000;
constexpr DWORD LetGoPollMilliseconds = 10;
// The descriptor number on which the supervisor gets the start's ready pipe.
constexpr int ReadyDescriptorInChild = 3;

// The object behind a handle. An empty name marks the manager, which relies on IsValidServiceName
// refusing an empty service name. Both fields are const, so threads can read a shared object
// without a lock.
class ServiceHandleObject : public KernelObject {
public:
    ServiceHandleObject(std::wstring name, DWORD access) : name(std::move(name)), access(access) {}
    bool IsManager() const { return name.empty(); }

    const std::wstring name;
    const DWORD access;
};

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Adds the specific rights a generic bit stands for, which differ between a manager and a service.
// A service opened with GENERIC_READ alone can be queried, but StartServiceW refuses it, because
// SERVICE_START comes with GENERIC_EXECUTE or GENERIC_ALL.
DWORD MapGenericAccess(DWORD access, bool manager)
{
    if ((access & GENERIC_ALL) != 0)
        access |= manager ? SC_MANAGER_ALL_ACCESS : SERVICE_ALL_ACCESS;
    if ((access & GENERIC_READ) != 0)
        access |= manager ? SC_MANAGER_CONNECT : SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE;
    if ((access & GENERIC_WRITE) != 0)
        access |= manager ? SC_MANAGER_CREATE_SERVICE : SERVICE_CHANGE_CONFIG;
    if ((access & GENERIC_EXECUTE) != 0)
        access |= manager ? SC_MANAGER_CONNECT
                          : SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_INTERROGATE
                | SERVICE_USER_DEFINED_CONTROL;
    return access;
}

SC_HANDLE Insert(std::wstring name, DWORD access)
{
    const bool manager = name.empty();
    return reinterpret_cast<SC_HANDLE>(
        InsertHandle(std::make_shared<ServiceHandleObject>(std::move(name), MapGenericAccess(access, manager))));
}

// The object behind a handle of the wanted kind that carries the right.
std::shared_ptr<ServiceHandleObject> Find(SC_HANDLE handle, bool manager, DWORD right)
{
    // The pointer shares ownership, so the name stays valid for the rest of a call even if another
    // thread closes the handle.
    std::shared_ptr<ServiceHandleObject> object = FindHandleOf<ServiceHandleObject>(reinterpret_cast<HANDLE>(handle));
    if (!object || object->IsManager() != manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // All bits of the right must be present; a right of 0, as OpenServiceW passes, tests only the
    // handle's kind.
    if ((object->access & right) != right) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return object;
}

// Codes without a case of their own, shutdown among them, need SERVICE_USER_DEFINED_CONTROL.
DWORD RightForControl(DWORD control)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE:
        return SERVICE_INTERROGATE;
    default:
        return SERVICE_USER_DEFINED_CONTROL;
    }
}

// Whether a running instance holds the service. One that reported its stop still holds
// the lock for the moment its process takes to let it go (and a new one holds it a
// moment before its first report), so a start right after a stop waits that moment out
// rather than fail. An instance that reports anything else is running.
bool IsHeldByRunningInstance(const std::wstring& name)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (!IsServiceRunning(name))
            return false;
        SERVICE_STATUS_PROCESS record{};
        // An unreadable record is waited out like a stopped one, since a new instance takes the
        // lock before its first report.
        if (ReadServiceStatusRecord(name, &record) && record.dwCurrentState != SERVICE_STOPPED)
            return true;
        // After five seconds a lock that is still held counts as running, whatever the record
        // says.
        if (GetTickCount64() - start > LetGoMilliseconds)
            return true;
        Sleep(LetGoPollMilliseconds);
    }
}

// Waits for the started service's byte: ERROR_SUCCESS, or why none came.
DWORD AwaitReady(const std::wstring& name, int descriptor)
{
    pollfd wait{descriptor, POLLIN, 0};
    int ready;
    while ((ready = poll(&wait, 1, StartTimeoutMilliseconds)) < 0 && errno == EINTR) {
    }
    if (ready == 0)
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    char byte = 0;
    if (read(descriptor, &byte, 1) == 1)
        return ERROR_SUCCESS;
    // No byte came, as when all copies of the write end have closed. If the lock is held now,
    // another instance won the race; otherwise the program ended before it could report.
    return IsServiceRunning(name) ? ERROR_SERVICE_ALREADY_RUNNING : ERROR_PROCESS_ABORTED;
}

// Places the texts after the record, each pointer null when its text is empty.
class ConfigWriter {
public:
    ConfigWriter(BYTE* buffer, std::size_t recordSize) : buffer_(buffer), used_(recordSize) {}
    std::size_t Used() const { return used_; }
    // Copies a block to the next aligned offset, or only counts it when the buffer is null, so
    // that measuring and filling take the same steps and agree on the size. Alignment is relative
    // to the start of the buffer.
    void* Place(const void* data, std::size_t size)
    {
        // With an alignment of 16 and an 8-byte record, 8 + 15 = 23 is cut down to 16. A
        // three-letter text with four-byte wchar_t then takes 16 bytes, null included, for a total
        // of 32.
        used_ = (used_ + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        void* place = buffer_ != nullptr ? buffer_ + used_ : nullptr;
        if (place != nullptr)
            std::memcpy(place, data, size);
        used_ += size;
        return place;
    }
    wchar_t* PlaceText(const std::wstring& text)
    {
        return text.empty() ? nullptr : static_cast<wchar_t*>(Place(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
    }

private:
    BYTE* buffer_;
    std::size_t used_;
};

// Lays out the record in `buffer` (or only measures it when null); the size.
std::size_t LayOutDescription(const std::wstring& description, BYTE* buffer)
{
    ConfigWriter writer(buffer, sizeof(SERVICE_DESCRIPTIONW));
    wchar_t* text = writer.PlaceText(description);
    if (buffer != nullptr)
        reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer)->lpDescription = text;
    return writer.Used();
}

// Builds the record locally, because its pointers are known only once the pieces are placed, and
// copies it to the front of the buffer last. An empty action list leaves its pointer null and
// takes no space.
std::size_t LayOutFailureActions(const ServiceFailureActions& failureActions, BYTE* buffer)
{
    ConfigWriter writer(buffer, sizeof(SERVICE_FAILURE_ACTIONSW));
    SERVICE_FAILURE_ACTIONSW record{};
    record.dwResetPeriod = failureActions.resetPeriod;
    record.cActions = static_cast<DWORD>(failureActions.actions.size());
    if (!failureActions.actions.empty()) {
        record.lpsaActions = static_cast<SC_ACTION*>(
            writer.Place(failureActions.actions.data(), failureActions.actions.size() * sizeof(SC_ACTION)));
    }
    record.lpRebootMsg = writer.PlaceText(failureActions.rebootMessage);
    record.lpCommand = writer.PlaceText(failureActions.command);
    if (buffer != nullptr)
        std::memcpy(buffer, &record, sizeof record);
    return writer.Used();
}

}

SC_HANDLE OpenSCManagerW(const wchar_t* machineName, const wchar_t* databaseName, DWORD desiredAccess)
{
    if (machineName != nullptr && *machineName != L'\0') {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (databaseName != nullptr && std::wstring(databaseName) != L"ServicesActive") {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    return Insert(std::wstring(), desiredAccess);
}

// Any manager handle will do. The rights asked for are only stored in the new handle, and later
// calls test them.
SC_HANDLE OpenServiceW(SC_HANDLE manager, const wchar_t* serviceName, DWORD desiredAccess)
{
    if (!Find(manager, true, 0))
        return nullptr;
    if (serviceName == nullptr || !IsValidServiceName(serviceName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (!IsServiceRegistered(serviceName)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return Insert(serviceName, desiredAccess);
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, const wchar_t* serviceName, const wchar_t* displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const wchar_t* binaryPathName,
                         const wchar_t* loadOrderGroup, DWORD* tagId, const wchar_t* dependencies,
                         const wchar_t* serviceStartName, const wchar_t* password)
{
    if (!Find(manager, true, SC_MANAGER_CREATE_SERVICE))
        return nullptr;
    if (serviceName == nullptr || !IsValidServiceName(serviceName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // Dependencies may be an empty string, but the other four must be null: ignoring them would
    // register something other than what was asked for.
    const bool unsupported = loadOrderGroup != nullptr || tagId != nullptr
        || (dependencies != nullptr && *dependencies != L'\0') || serviceStartName != nullptr || password != nullptr;
    if (binaryPathName == nullptr || *binaryPathName == L'\0' || unsupported) {
        SetLastError(unsupported ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const LONG result = RegisterService(serviceName, displayName != nullptr ? displayName : serviceName, binaryPathName,
                                        serviceType, startType, errorControl);
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        return nullptr;
    }
    return Insert(serviceName, desiredAccess);
}

BOOL DeleteService(SC_HANDLE service)
{
    const auto object = Find(service, false, SERVICE_DELETE);
    if (!object)
        return FALSE;
    const LONG result = UnregisterService(object->name);
    return result == ERROR_SUCCESS ? TRUE : Fail(static_cast<DWORD>(result));
}

BOOL CloseServiceHandle(SC_HANDLE handle)
{
    // Refuses handles to other kinds of object, so that one passed here by mistake stays open.
    if (!FindHandleOf<ServiceHandleObject>(reinterpret_cast<HANDLE>(handle)))
        return FALSE;
    RemoveHandle(reinterpret_cast<HANDLE>(handle));
    return TRUE;
}

// Spawns the supervisor with the write end of a pipe and waits on the read end for the byte that
// the service's TellStarter writes. The check for a running instance is only an early answer: two
// starts may both pass it, and then the service's own lock decides between them.
BOOL StartServiceW(SC_HANDLE service, DWORD argc, const wchar_t**)
{
    const auto object = Find(service, false, SERVICE_START);
    if (!object)
        return FALSE;
    if (argc != 0)
        return Fail(ERROR_NOT_SUPPORTED);
    if (!IsServiceRegistered(object->name))
        return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    if (IsHeldByRunningInstance(object->name))
        return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    int ends[2];
    // Close-on-exec keeps both ends out of programs that other threads start meanwhile. A stray
    // copy of the write end would hold back the end of file that AwaitReady depends on.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return Fail(Win32ErrorFromErrno(errno));
    const UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    const pid_t supervisor =
        SpawnQuietProcess({SupervisorProgramPath(), WideToUtf8(object->name), std::to_string(ReadyDescriptorInChild)},
                          {{writeEnd.Get(), ReadyDescriptorInChild}});
    if (supervisor < 0)
        return Fail(Win32ErrorFromErrno(errno));
    // This process must drop its own copy too, or a service that dies early would never show as
    // end of file and the wait would run its full 30 seconds.
    writeEnd.Reset();
    // The supervisor leaves its own session at once; this reaps its first process.
    int status = 0;
    while (waitpid(supervisor, &status, 0) < 0 && errno == EINTR) {
    }
    const DWORD ready = AwaitReady(object->name, readEnd.Get());
    return ready == ERROR_SUCCESS ? TRUE : Fail(ready);
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status)
{
    const auto object = Find(service, false, RightForControl(control));
    if (!object)
        return FALSE;
    DWORD error = ERROR_SERVICE_NOT_ACTIVE;
    if (QueryPublishedStatus(object->name).dwCurrentState != SERVICE_STOPPED)
        error = SendServiceControl(object->name, control);
    // Read after the control was sent, so it shows what the handler has changed so far. Fail comes
    // afterwards, so this lookup cannot replace the error it sets.
    if (status != nullptr)
        *status = QueryPublishedStatus(object->name);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL QueryServiceStatusEx(SC_HANDLE service, DWORD infoLevel, BYTE* buffer, DWORD bufferSize, DWORD* bytesNeeded)
{
    const auto object = Find(service, false, SERVICE_QUERY_STATUS);
    if (!object)
        return FALSE;
    if (infoLevel != SC_STATUS_PROCESS_INFO)
        return Fail(ERROR_INVALID_LEVEL);
    // Set before the size test, so a call with a null buffer can ask for the size.
    if (bytesNeeded != nullptr)
        *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
    if (buffer == nullptr || bufferSize < sizeof(SERVICE_STATUS_PROCESS))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    const SERVICE_STATUS_PROCESS status = QueryPublishedStatus(object->name);
    std::memcpy(buffer, &status, sizeof status);
    return TRUE;
}

BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, void* info)
{
    auto object = Find(service, false, SERVICE_CHANGE_CONFIG);
    if (!object)
        return FALSE;
    if (info == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    LONG result;
    if (infoLevel == SERVICE_CONFIG_DESCRIPTION) {
        result = WriteServiceDescription(object->name, static_cast<SERVICE_DESCRIPTIONW*>(info)->lpDescription);
    } else if (infoLevel == SERVICE_CONFIG_FAILURE_ACTIONS) {
        const auto* failureActions = static_cast<const SERVICE_FAILURE_ACTIONSW*>(info);
        // A restart action starts the service on the caller's behalf, so the handle needs
        // SERVICE_START as well. The whole list is checked before anything is written, and Find
        // has already set the last error when it refuses. A null list skips the loop whatever
        // cActions says.
        for (DWORD i = 0; failureActions->lpsaActions != nullptr && i < failureActions->cActions; ++i) {
            if (failureActions->lpsaActions[i].Type == SC_ACTION_RESTART && !Find(service, false, SERVICE_START))
                return FALSE;
        }
        result = WriteServiceFailureActions(object->name, *failureActions);
    } else {
        return Fail(ERROR_INVALID_LEVEL);
    }
    return result == ERROR_SUCCESS ? TRUE : Fail(static_cast<DWORD>(result));
}

// Reads the settings once, measures them with a null buffer and then lays out that same copy, so
// the size and the bytes agree even if the registration changes meanwhile. The pointers in the
// result lead into the caller's buffer, so they hold only while it stays in place.
BOOL QueryServiceConfig2W(SC_HANDLE service, DWORD infoLevel, BYTE* buffer, DWORD bufferSize, DWORD* bytesNeeded)
{
    const auto object = Find(service, false, SERVICE_QUERY_CONFIG);
    if (!object)
        return FALSE;
    std::wstring description;
    ServiceFailureActions failureActions;
    LONG result;
    std::size_t needed;
    if (infoLevel == SERVICE_CONFIG_DESCRIPTION) {
        result = ReadServiceDescription(object->name, &description);
        needed = LayOutDescription(description, nullptr);
    } else if (infoLevel == SERVICE_CONFIG_FAILURE_ACTIONS) {
        result = ReadServiceFailureActions(object->name, &failureActions);
        needed = LayOutFailureActions(failureActions, nullptr);
    } else {
        return Fail(ERROR_INVALID_LEVEL);
    }
    if (result != ERROR_SUCCESS)
        return Fail(static_cast<DWORD>(result));
    if (bytesNeeded != nullptr)
        *bytesNeeded = static_cast<DWORD>(needed);
    if (buffer == nullptr || bufferSize < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (infoLevel == SERVICE_CONFIG_DESCRIPTION)
        LayOutDescription(description, buffer);
    else
        LayOutFailureActions(failureActions, buffer);
    return TRUE;
}
