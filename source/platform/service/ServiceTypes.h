/*
 * Supplies the service code with constants and plain records shared by the registration,
 * publication and supervision code. Several of these numbers are also stored: states and service
 * types go into the status record, and action types into the registry, so renumbering them would
 * misread data already written. The records have no default member values, so a local one needs {}
 * before its fields are read.
 */
#pragma once
// Service states, control codes, access rights, records and error numbers, with
// the Windows values that callers compare and log.
#include "platform/com/HResult.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Security.h"

// Declared but not defined here, which gives service handles a pointer type of their own that the
// compiler will not mix with other handles.
struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;

// ReadServiceStatusRecord accepts the range from SERVICE_STOPPED to SERVICE_PAUSED, so the states
// must stay contiguous with these two at the ends. 0 is no state, which makes a zeroed record
// invalid.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;

// Bits for dwControlsAccepted, not control codes: shutdown is control 5 but bit 0x4.
constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x4;

constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;

constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;

constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
// 0xF0000 plus the nine low bits 0x1FF. The SERVICE_DELETE bit, 0x10000, is part of the upper
// group.
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
constexpr DWORD SERVICE_DELETE = 0x10000;

constexpr DWORD SC_STATUS_PROCESS_INFO = 0;
constexpr DWORD SERVICE_CONFIG_DESCRIPTION = 1;
constexpr DWORD SERVICE_CONFIG_FAILURE_ACTIONS = 2;

// The fixed DWORD base lets a type be stored as one DWORD of the failure record and cast back,
// even when the number read matches no enumerator.
enum SC_ACTION_TYPE : DWORD {
    SC_ACTION_NONE = 0,
    SC_ACTION_RESTART = 1,
    SC_ACTION_REBOOT = 2,
    SC_ACTION_RUN_COMMAND = 3,
};

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};

// SERVICE_STATUS followed by the process fields, as the Windows record lays them out.
struct SERVICE_STATUS_PROCESS : SERVICE_STATUS {
    DWORD dwProcessId;
    DWORD dwServiceFlags;
};

struct SERVICE_DESCRIPTIONW {
    wchar_t* lpDescription;
};

struct SC_ACTION {
    SC_ACTION_TYPE Type;
    // In milliseconds; the supervisor hands it to Sleep before a restart.
    DWORD Delay;
};

struct SERVICE_FAILURE_ACTIONSW {
    DWORD dwResetPeriod;
    wchar_t* lpRebootMsg;
    wchar_t* lpCommand;
    // The number of entries lpsaActions points to. It is looked at only when that pointer is not
    // null, so 0 with a valid pointer means delete and a null pointer means keep.
    DWORD cActions;
    SC_ACTION* lpsaActions;
};

constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_PROCESS_ABORTED = 1067;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
constexpr DWORD ERROR_SERVICE_NEVER_STARTED = 1077;

// The environment variable through which the supervisor names the descriptor a service
// reports its start on; the starter (the manager's start) waits for one byte there.
constexpr char ReadyVariable[] = "LUMARO_SERVICE_READY_FD";
