#pragma once
// The module state CD access keeps between its calls, shared by its files.
#include "platform/devices/cd/CdAccess.h"
#include "platform/devices/cd/CdAspi.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

struct CdReadRequest;

// A handle's read function runs the read method; its close function undoes what the
// method's preparation changed on the drive.
using CdReadFunction = int (*)(int handle, CdReadRequest& request);
using CdCloseFunction = void (*)(int handle);

struct CdHandle {
    BYTE adapter = 0;
    BYTE target = 0;
    BYTE lun = 0;
    // 0 automatic detection, 1..8 a fixed method.
    BYTE readMethod = 0;
    bool inUse = false;
    bool msf = false;
    bool prepared = false;
    CdReadFunction read = nullptr;
    CdCloseFunction close = nullptr;
    // The values of the options '&', '%' and '\''.
    int options[3] = {};
};

struct CdAccessState {
    std::unique_ptr<AspiProvider> provider;
    CdProvider kind = cdpNone;
    std::atomic<int> lastError{0};
    std::atomic<BYTE> lastStatus{0};
    std::array<CdHandle, kCdHandleCount> handles{};
    // Lock order: a handle's mutex, then the table mutex (opening and closing a record),
    // then the provider's own lock.
    std::unique_ptr<std::array<std::recursive_timed_mutex, kCdHandleCount>> handleMutexes;
    std::unique_ptr<std::recursive_timed_mutex> tableMutex;
    // Told under the table mutex when a record is cleared: an open that waits for a held
    // drive looks again.
    std::condition_variable_any recordCleared;
    int nextSlot = 0;
};

CdAccessState& CdState();

inline constexpr int kCdMutexWaitMs = 10000;

// Takes the mutex, waiting at most kCdMutexWaitMs. The deadline is on the system clock:
// a steady-clock wait becomes pthread_mutex_clocklock, which ThreadSanitizer does not
// see, so it would report every access the mutex guards.
inline bool TryLockCdMutex(std::recursive_timed_mutex& mutex)
{
    return mutex.try_lock_until(std::chrono::system_clock::now() + std::chrono::milliseconds(kCdMutexWaitMs));
}

// Holds a handle's mutex for at most 10000 ms of waiting; Held() tells whether it got it
// (else the last error is -11).
class CdHandleLock {
public:
    explicit CdHandleLock(int handle);
    ~CdHandleLock();
    CdHandleLock(const CdHandleLock&) = delete;
    CdHandleLock& operator=(const CdHandleLock&) = delete;
    bool Held() const { return mutex_ != nullptr; }

private:
    std::recursive_timed_mutex* mutex_ = nullptr;
};

// Whether the number names a handle in use; else the last error is -7.
bool IsOpenCdHandle(int handle);
CdHandle& CdHandleRecord(int handle);

// Sends a request through the active provider (status SS_NO_ASPI without one).
void SendAspi(AspiRequest& request);
// Sends one SCSI command to the handle's device; false with the last error -4 and the
// last ASPI status set when it failed.
bool SendCdCommand(int handle, const BYTE* cdb, int cdbLength, BYTE* buffer, DWORD length, BYTE flags);

// The read function of a method (0 and unknown values: automatic detection).
CdReadFunction CdReadFunctionOf(BYTE method);
