/*
 * Turns logind's sleep and shutdown signals into notices for a handler, while an inhibitor
 * descriptor delays the machine. Start sets up the signal matches and the lock on the caller's
 * thread, then hands the bus to a thread that loops in ProcessAndWait. Signals reach OnPrepare
 * from there, and the destructor stops that loop through an eventfd.
 */
#include "platform/service/LogindSleepWatch.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/service/BusPoll.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr char LoginService[] = "org.freedesktop.login1";
constexpr char LoginPath[] = "/org/freedesktop/login1";
constexpr char LoginManager[] = "org.freedesktop.login1.Manager";

HRESULT FromErrno(int error)
{
    return HRESULT_FROM_WIN32(Win32ErrorFromErrno(error));
}

} // namespace

// The bus's callbacks, which hand each signal's argument to the watch.
struct LogindSignalHandlers {
    static int OnPrepareForSleep(sd_bus_message* message, void* watch, sd_bus_error*)
    {
        return Take(message, watch, true);
    }
    static int OnPrepareForShutdown(sd_bus_message* message, void* watch, sd_bus_error*)
    {
        return Take(message, watch, false);
    }
    static int Take(sd_bus_message* message, void* watch, bool sleep)
    {
        // sd-bus stores a "b" argument as an int, so a bool here would be overrun.
        int goingDown = 0;
        if (sd_bus_message_read(message, "b", &goingDown) >= 0)
            static_cast<LogindSleepWatch*>(watch)->OnPrepare(sleep, goingDown != 0);
        return 0;
    }
};

LogindSleepWatch::LogindSleepWatch(Handler handler) : handler_(std::move(handler))
{}

// The thread must have ended before the slots and the bus go, because it uses them without a lock.
// The handler must therefore not destroy the watch: the thread would wait for itself.
LogindSleepWatch::~LogindSleepWatch()
{
    if (thread_) {
        const std::uint64_t one = 1;
        // An eventfd takes an 8-byte count and stays readable until read, so the stop is seen even
        // if the thread isn't polling yet.
        [[maybe_unused]] auto written = write(stop_.Get(), &one, sizeof one);
        WaitForSingleObject(thread_.Get(), INFINITE);
    }
    sd_bus_slot_unref(sleepSlot_);
    sd_bus_slot_unref(shutdownSlot_);
    sd_bus_flush_close_unref(bus_);
}

HRESULT LogindSleepWatch::Start()
{
    int result = sd_bus_open_system(&bus_);
    if (result >= 0)
        result = sd_bus_match_signal(bus_, &sleepSlot_, LoginService, LoginPath, LoginManager, "PrepareForSleep",
                                     LogindSignalHandlers::OnPrepareForSleep, this);
    if (result >= 0)
        result = sd_bus_match_signal(bus_, &shutdownSlot_, LoginService, LoginPath, LoginManager, "PrepareForShutdown",
                                     LogindSignalHandlers::OnPrepareForShutdown, this);
    if (result < 0)
        return FromErrno(-result);
    // Taken after the matches are in place, and before the thread starts because the call uses the
    // bus. A refused lock isn't an error: notices still come, but nothing delays the machine.
    TakeLock();
    stop_.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!stop_)
        return FromErrno(errno);
    // From here on only the thread uses the bus.
    thread_.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    return thread_ ? S_OK : E_FAIL;
}

void LogindSleepWatch::TakeLock()
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int descriptor = -1;
    // The descriptor is duplicated because unreferencing the reply closes its own. The copy gets
    // number 3 or higher, clear of the standard streams.
    if (sd_bus_call_method(bus_, LoginService, LoginPath, LoginManager, "Inhibit", &error, &reply, "ssss",
                           "sleep:shutdown", "Lumaro", "The player is stopped before the machine sleeps", "delay")
            >= 0
        && sd_bus_message_read(reply, "h", &descriptor) >= 0)
        // The reply owns its descriptor.
        lock_.Reset(fcntl(descriptor, F_DUPFD_CLOEXEC, 3));
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
}

DWORD LogindSleepWatch::ThreadProc(void* watch)
{
    static_cast<LogindSleepWatch*>(watch)->Run();
    return 0;
}

void LogindSleepWatch::Run()
{
    // Ends on the stop event or when the connection fails, after which no more notices come.
    while (ProcessAndWait(bus_, stop_.Get()) == BusPollResult::Ready) {
    }
}

void LogindSleepWatch::OnPrepare(bool sleep, bool goingDown)
{
    if (goingDown) {
        // The handler runs before the lock is closed, as closing it lets the machine go down.
        handler_(sleep ? SleepNotice::Suspending : SleepNotice::ShuttingDown);
        lock_.Reset();
    } else if (sleep) {
        // Retaken before the handler runs, so the next sleep is delayed again even if the handler
        // is slow.
        TakeLock();
        handler_(SleepNotice::Resumed);
    }
}
