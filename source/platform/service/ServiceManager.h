#pragma once
// The manager side: registering, starting, stopping and querying services by
// name. Registrations live in the machine hive (ServiceRegistration.h); a running
// service publishes itself in the runtime folder (ServicePublication.h), so
// clients and services see each other when they share both folders. Handles carry
// the access they were opened with; a call needing another right fails with
// ERROR_ACCESS_DENIED. Failures return FALSE or null with the Windows error in
// GetLastError.
#include "platform/service/ServiceTypes.h"

// Only the local machine (null or empty machine name) and its one database.
SC_HANDLE OpenSCManagerW(const wchar_t* machineName, const wchar_t* databaseName, DWORD desiredAccess);
// ERROR_SERVICE_DOES_NOT_EXIST for a name that is not registered.
SC_HANDLE OpenServiceW(SC_HANDLE manager, const wchar_t* serviceName, DWORD desiredAccess);
// Registers the program (`binaryPathName`: the program path and its arguments as
// one command line). No accounts of their own: a service runs as the account
// that starts it, so serviceStartName and password must be null; no groups or
// dependencies. ERROR_SERVICE_EXISTS when the name is taken.
SC_HANDLE CreateServiceW(SC_HANDLE manager, const wchar_t* serviceName, const wchar_t* displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const wchar_t* binaryPathName,
                         const wchar_t* loadOrderGroup, DWORD* tagId, const wchar_t* dependencies,
                         const wchar_t* serviceStartName, const wchar_t* password);
BOOL DeleteService(SC_HANDLE service);
BOOL CloseServiceHandle(SC_HANDLE handle);

// Runs the registered program detached (its own session, standard streams on
// /dev/null) under the supervisor, which applies the failure actions, and returns
// once the service has published itself: its status then reads
// SERVICE_START_PENDING or later. ERROR_SERVICE_ALREADY_RUNNING while it runs;
// ERROR_PROCESS_ABORTED when it ended before publishing itself;
// ERROR_SERVICE_REQUEST_TIMEOUT after 30 s without. Start arguments are not
// supported (argc must be 0).
BOOL StartServiceW(SC_HANDLE service, DWORD argc, const wchar_t** argv);
// Returns once the service's handler has run (it only reports, posts and
// signals: callers wait for the end by querying). ERROR_SERVICE_NOT_ACTIVE when
// the service is stopped; ERROR_SERVICE_CANNOT_ACCEPT_CTRL while it stops;
// ERROR_ACCESS_DENIED for an account other than root and the service's own.
// status (optional) gets the status after the call, also when it failed.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
// SC_STATUS_PROCESS_INFO into a SERVICE_STATUS_PROCESS. A process that ended
// without reporting SERVICE_STOPPED reads as stopped with ERROR_PROCESS_ABORTED.
BOOL QueryServiceStatusEx(SC_HANDLE service, DWORD infoLevel, BYTE* buffer, DWORD bufferSize, DWORD* bytesNeeded);
// SERVICE_CONFIG_DESCRIPTION (SERVICE_DESCRIPTIONW) and SERVICE_CONFIG_FAILURE_ACTIONS
// (SERVICE_FAILURE_ACTIONSW; a restart action needs SERVICE_START access).
BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, void* info);
// The same records, followed in the buffer by the texts and actions they point
// to; ERROR_INSUFFICIENT_BUFFER with the size needed when the buffer is short.
// Texts that are not set read as null.
BOOL QueryServiceConfig2W(SC_HANDLE service, DWORD infoLevel, BYTE* buffer, DWORD bufferSize, DWORD* bytesNeeded);
