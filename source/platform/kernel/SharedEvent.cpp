/*
 * Implements an event on one shared 32-bit word that holds both the signal and a count of sets.
 * Wait tries the word first and then sleeps in the kernel for as long as it keeps the value last
 * read; Set changes the word before waking the sleepers, so a set that falls between the read and
 * the sleep is not missed.
 */
#include "platform/kernel/SharedEvent.h"

#include "platform/kernel/Deadline.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Wait.h"

#include <cerrno>
#include <climits>
#include <new>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

namespace {

constexpr std::uint32_t SignalledBit = 1;

std::uint32_t* FutexWord(std::atomic<std::uint32_t>& word)
{
    return reinterpret_cast<std::uint32_t*>(&word);
}

// Sleeps while the word holds `seen`, until the absolute monotonic deadline (null: none).
long FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen, const timespec* deadline)
{
    // This form takes an absolute time on the monotonic clock, so repeated sleeps need no
    // recalculation. The private flag is left out because waiters may be in other processes.
    return syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_BITSET, seen, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void FutexWakeAll(std::atomic<std::uint32_t>& word)
{
    syscall(SYS_futex, FutexWord(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

std::uint32_t SetCount(std::uint32_t word)
{
    return word >> 1;
}

}

void SharedEvent::Initialise(void* data, bool manualReset, bool initialState)
{
    auto* state = ::new (data) SharedEventState;
    state->word.store(initialState ? SignalledBit : 0);
    state->manualReset = manualReset ? 1 : 0;
}

SharedEvent::SharedEvent(std::shared_ptr<SharedSegment> segment)
        : segment_(std::move(segment)),
          state_(static_cast<SharedEventState*>(segment_->Data()))
{}

bool SharedEvent::TryTake(std::uint32_t& seen)
{
    seen = state_->word.load();
    if (state_->manualReset != 0)
        return (seen & SignalledBit) != 0;
    while ((seen & SignalledBit) != 0) {
        // A failed exchange reloads seen, so the loop tests the signal again and stops once
        // another waiter has taken it.
        if (state_->word.compare_exchange_weak(seen, seen & ~SignalledBit))
            return true;
    }
    return false;
}

DWORD SharedEvent::Wait(const Deadline& deadline)
{
    std::uint32_t seen = 0;
    if (TryTake(seen))
        return WAIT_OBJECT_0;
    if (deadline.IsImmediate())
        return WAIT_TIMEOUT;
    // Lets a manual-reset waiter notice a short pulse: it starts at word 2 (count 1), a set makes
    // 5 and a reset 4, whose count of 2 differs.
    const std::uint32_t setsAtStart = SetCount(seen);
    const timespec* end = deadline.IsInfinite() ? nullptr : &deadline.When();
    for (;;) {
        const int error = FutexWait(state_->word, seen, end) == 0 ? 0 : errno;
        if (error != 0 && error != EAGAIN && error != EINTR && error != ETIMEDOUT) {
            SetLastError(Win32ErrorFromErrno(error));
            return WAIT_FAILED;
        }
        // Noted before the last try, so a signal that arrives right at the deadline still wins
        // over the timeout.
        const bool timedOut = error == ETIMEDOUT || deadline.HasPassed();
        if (TryTake(seen) || (state_->manualReset != 0 && SetCount(seen) != setsAtStart))
            return WAIT_OBJECT_0;
        if (timedOut)
            return WAIT_TIMEOUT;
    }
}

bool SharedEvent::Set()
{
    std::uint32_t word = state_->word.load();
    // The word changes even if the event is already signalled: 0 becomes 3, and another set makes
    // it 5.
    while (!state_->word.compare_exchange_weak(word, ((SetCount(word) + 1) << 1) | SignalledBit)) {
    }
    FutexWakeAll(state_->word);
    return true;
}

bool SharedEvent::Reset()
{
    // Clears only the signal and keeps the count, which waiting threads compare.
    state_->word.fetch_and(~SignalledBit);
    return true;
}
