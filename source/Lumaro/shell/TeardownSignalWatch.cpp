/*
 * Lets a signal end the process while it is being torn down. A thread polls the caller's signal
 * descriptor and an internal eventfd, which the destructor writes to before joining. The signal
 * descriptor is not owned and must stay open for this object's lifetime.
 */
#include "Lumaro/shell/TeardownSignalWatch.h"

#include "common/TraceLog.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The process's exit status when a stop signal cut its teardown short.
constexpr int kCutShortStatus = 1;

void Watch(int signals, int stop)
{
    pollfd waits[] = {{signals, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
        if (poll(waits, 2, -1) < 0)
            continue;
        // Checked first, so a finished teardown wins when both descriptors are ready.
        if ((waits[1].revents & POLLIN) != 0)
            return;
        signalfd_siginfo received{};
        if ((waits[0].revents & POLLIN) != 0 && read(signals, &received, sizeof(received)) == sizeof(received)) {
            GetTraceLog().Error(E_ABORT, L"An exit signal ended the teardown");
            GetTraceLog().InfoInt(L"Exit signal", static_cast<LONG>(received.ssi_signo));
            // Leaves at once, without running exit handlers or static destructors.
            _exit(kCutShortStatus);
        }
    }
}

}

TeardownSignalWatch::TeardownSignalWatch(int signals)
{
    if (signals < 0)
        return;
    stop_ = UniqueFd(eventfd(0, EFD_CLOEXEC));
    // Without an eventfd no thread starts, and the destructor has nothing to join.
    if (stop_)
        thread_ = std::thread(Watch, signals, stop_.Get());
}

TeardownSignalWatch::~TeardownSignalWatch()
{
    if (!thread_.joinable())
        return;
    const std::uint64_t one = 1;
    while (write(stop_.Get(), &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    thread_.join();
}
