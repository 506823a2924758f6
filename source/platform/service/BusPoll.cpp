/*
 * Runs one turn of an sd-bus event loop: pending messages are dispatched, with their callbacks on
 * the calling thread, and then poll waits on the bus and a wake descriptor.
 */
#include "platform/service/BusPoll.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

namespace {

// Milliseconds until the bus wants processing again; -1 when it does not.
int BusTimeout(sd_bus* bus)
{
    std::uint64_t due = 0;
    if (sd_bus_get_timeout(bus, &due) < 0 || due == UINT64_MAX)
        return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // sd-bus gives its deadline as an absolute CLOCK_MONOTONIC time in microseconds, so now is
    // expressed the same way.
    const std::uint64_t nowMicroseconds =
        static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    if (due <= nowMicroseconds)
        return 0;
    // Rounded up, so 1500 microseconds wait 2 ms. Rounding down would wake early and spin through
    // zero waits.
    return static_cast<int>((due - nowMicroseconds + 999u) / 1000u);
}

} // namespace

BusPollResult ProcessAndWait(sd_bus* bus, int wake)
{
    int processed = 0;
    while ((processed = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (processed < 0)
        return BusPollResult::Failed;
    const int events = sd_bus_get_events(bus);
    pollfd descriptors[] = {{sd_bus_get_fd(bus), static_cast<short>(events > 0 ? events : POLLIN), 0},
                            {wake, POLLIN, 0}};
    if (poll(descriptors, 2, BusTimeout(bus)) < 0 && errno != EINTR)
        return BusPollResult::Failed;
    // A wake wins when both are ready. An interrupted poll leaves revents at 0 and counts as
    // Ready, so the caller simply goes round again.
    return descriptors[1].revents != 0 ? BusPollResult::Woken : BusPollResult::Ready;
}
