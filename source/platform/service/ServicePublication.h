#pragma once
// How a running service shows itself to other processes: a folder per service in
// the runtime folder (mode 0755) with
//   "status"  the last reported status, replaced whole by a rename (mode 0644),
//   "control" the control socket,
//   "lock"    a file the running service holds an open-file-description lock on.
// A reader that finds the lock free knows the process is gone whatever the status
// says, which also survives the reuse of its process id.
#include "platform/fs/FileLock.h"
#include "platform/service/ServiceTypes.h"

#include <string>

// Service names become folder names: empty names, names with "/" or "\" and
// the names "." and ".." are refused.
bool IsValidServiceName(const std::wstring& name);

std::string ServiceFolderPath(const std::wstring& name);
std::string ControlSocketPath(const std::wstring& name);

// Makes the folder with mode 0755; false with the last error set.
bool CreateServiceFolder(const std::wstring& name);

// Replaces the record at once for every reader; false with the last error set.
bool WriteServiceStatus(const std::wstring& name, const SERVICE_STATUS_PROCESS& status);

// The record as the service last wrote it (its process id kept after it stopped);
// false when there is none.
bool ReadServiceStatusRecord(const std::wstring& name, SERVICE_STATUS_PROCESS* status);

// The status as a query sees it (process id 0 once stopped): the record while the lock is held (or while the
// record says stopped); SERVICE_STOPPED with ERROR_PROCESS_ABORTED when the lock
// is free but the record never reached stopped; SERVICE_STOPPED with
// ERROR_SERVICE_NEVER_STARTED without a record.
SERVICE_STATUS_PROCESS QueryPublishedStatus(const std::wstring& name);

// True while some process holds the service's lock.
bool IsServiceRunning(const std::wstring& name);

// Takes the service's lock for the life of the object. Fails when another process
// (or another lock in this one) holds it.
class ServiceLock {
public:
    bool Acquire(const std::wstring& name);
    void Release() { lock_.Release(); }

private:
    FileLock lock_;
};
