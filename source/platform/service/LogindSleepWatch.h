#pragma once
// systemd-logind's notices that the machine is about to sleep or shut down, and that it
// woke again, from the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket).
// Only the login manager's signals count. While the watch runs it holds a delay
// inhibitor lock for sleep and shutdown, so the machine waits (up to logind's limit)
// until a going-down notice was handled; the lock is let go after that notice and taken
// again after waking. Notices come on the watch's own thread.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"
#include "platform/kernel/Handle.h"

#include <functional>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

enum class SleepNotice {
    Suspending,
    Resumed,
    ShuttingDown,
};

class LogindSleepWatch {
public:
    // Called on the watch's thread; the machine waits for it to return.
    using Handler = std::function<void(SleepNotice notice)>;

    explicit LogindSleepWatch(Handler handler);
    // Ends the thread and lets the lock go.
    ~LogindSleepWatch();
    LogindSleepWatch(const LogindSleepWatch&) = delete;
    LogindSleepWatch& operator=(const LogindSleepWatch&) = delete;

    // Connects to the bus, listens for the notices, takes the lock and starts the
    // thread: S_OK, or the failure as an HRESULT of the errno (no bus, no thread).
    HRESULT Start();

private:
    friend struct LogindSignalHandlers;

    static DWORD ThreadProc(void* watch);
    void Run();
    void TakeLock();
    // A PrepareForSleep (sleep) or PrepareForShutdown signal with its argument.
    void OnPrepare(bool sleep, bool goingDown);

    Handler handler_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* sleepSlot_ = nullptr;
    sd_bus_slot* shutdownSlot_ = nullptr;
    UniqueFd lock_;
    UniqueFd stop_;
    UniqueHandle thread_;
};
