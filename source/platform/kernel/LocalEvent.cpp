/*
 * Keeps an event's state in an eventfd counter: Set adds one, and Reset or an auto-reset acquire
 * reads it back to zero. The descriptor is non-blocking, so when poll wakes several waiters one
 * read takes the signal and the others get false instead of hanging.
 */
#include "platform/kernel/LocalEvent.h"

#include "platform/kernel/LastError.h"

#include <cerrno>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

bool SignalDescriptor(int descriptor)
{
    // An eventfd takes and gives exactly eight bytes, hence the 64-bit type.
    const std::uint64_t one = 1;
    for (;;) {
        if (write(descriptor, &one, sizeof one) == static_cast<ssize_t>(sizeof one))
            return true;
        if (errno != EINTR) {
            SetLastError(Win32ErrorFromErrno(errno));
            return false;
        }
    }
}

namespace {

// Empties the counter; false when it was already empty.
bool Drain(int descriptor)
{
    std::uint64_t count = 0;
    for (;;) {
        // One read returns the whole count and zeroes it, so three Set calls before it are taken
        // as a single signal.
        if (read(descriptor, &count, sizeof count) == static_cast<ssize_t>(sizeof count))
            return true;
        if (errno != EINTR)
            return false;
    }
}

}

std::shared_ptr<LocalEvent> LocalEvent::Create(bool manualReset, bool initialState)
{
    UniqueFd descriptor(eventfd(initialState ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!descriptor) {
        SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    return std::make_shared<LocalEvent>(std::move(descriptor), manualReset);
}

LocalEvent::LocalEvent(UniqueFd descriptor, bool manualReset)
        : descriptor_(std::move(descriptor)),
          manualReset_(manualReset)
{}

bool LocalEvent::Set()
{
    return SignalDescriptor(descriptor_.Get());
}

bool LocalEvent::Reset()
{
    // The result is ignored because resetting an event that is not signalled is a success as well.
    Drain(descriptor_.Get());
    return true;
}

bool LocalEvent::TryAcquire()
{
    // A manual-reset event is not drained: it stays signalled for every waiter until Reset.
    return manualReset_ || Drain(descriptor_.Get());
}

void LocalEvent::Restore()
{
    // Acquiring a manual-reset event took nothing; signalling it here could undo a Reset made in
    // between.
    if (!manualReset_)
        SignalDescriptor(descriptor_.Get());
}
