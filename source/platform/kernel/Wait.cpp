#include "platform/kernel/Wait.h"

#include "platform/kernel/Deadline.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sched.h>

namespace {

using Objects = std::vector<std::shared_ptr<KernelObject>>;

DWORD Failed(DWORD error)
{
    SetLastError(error);
    return WAIT_FAILED;
}

// Readiness of each descriptor, the extra one (when >= 0) last; false when poll failed.
bool Poll(std::vector<pollfd>& descriptors, int milliseconds)
{
    for (pollfd& descriptor : descriptors)
        descriptor.revents = 0;
    for (;;) {
        if (poll(descriptors.data(), descriptors.size(), milliseconds) >= 0)
            return true;
        if (errno != EINTR) {
            SetLastError(Win32ErrorFromErrno(errno));
            return false;
        }
    }
}

// A hung-up or failed descriptor counts as ready, so its owner learns of it rather than
// the wait spinning on it.
bool IsReady(const pollfd& descriptor)
{
    return (descriptor.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

std::vector<pollfd> DescriptorsOf(const Objects& objects, int extra)
{
    std::vector<pollfd> descriptors;
    for (const auto& object : objects)
        descriptors.push_back(pollfd{object->WaitDescriptor(), POLLIN, 0});
    if (extra >= 0)
        descriptors.push_back(pollfd{extra, POLLIN, 0});
    return descriptors;
}

DWORD WaitAny(const Objects& objects, const Deadline& deadline, int extra)
{
    std::vector<pollfd> descriptors = DescriptorsOf(objects, extra);
    for (;;) {
        if (!Poll(descriptors, deadline.RemainingMilliseconds()))
            return WAIT_FAILED;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (IsReady(descriptors[i]) && objects[i]->TryAcquire())
                return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
        if (extra >= 0 && IsReady(descriptors.back()))
            return WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
        if (deadline.HasPassed() || deadline.IsImmediate())
            return WAIT_TIMEOUT;
    }
}

// Takes every object at once, or none: what was taken is given back when one
// was taken by another waiter in between. Waits for all are serialised, so
// two of them never keep undoing each other.
bool TakeAll(const Objects& objects)
{
    static Immortal<std::mutex> takers;
    std::lock_guard guard(*takers);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]->TryAcquire()) {
            while (i-- > 0)
                objects[i]->Restore();
            return false;
        }
    }
    return true;
}

DWORD WaitAll(const Objects& objects, const Deadline& deadline, int extra)
{
    std::vector<pollfd> all = DescriptorsOf(objects, extra);
    for (;;) {
        if (!Poll(all, 0))
            return WAIT_FAILED;
        if (extra >= 0 && IsReady(all.back()))
            return WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
        std::vector<pollfd> waiting;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (!IsReady(all[i]))
                waiting.push_back(all[i]);
        }
        if (waiting.empty() && TakeAll(objects))
            return WAIT_OBJECT_0;
        if (deadline.HasPassed() || deadline.IsImmediate())
            return WAIT_TIMEOUT;
        if (waiting.empty()) {
            sched_yield();
            continue;
        }
        if (extra >= 0)
            waiting.push_back(all.back());
        if (!Poll(waiting, deadline.RemainingMilliseconds()))
            return WAIT_FAILED;
    }
}

}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjectsOrDescriptor(1, &handle, FALSE, milliseconds, -1);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return WaitForMultipleObjectsOrDescriptor(count, handles, waitAll, milliseconds, -1);
}

DWORD WaitForMultipleObjectsOrDescriptor(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                         int descriptor)
{
    if ((count == 0 && descriptor < 0) || count > MAXIMUM_WAIT_OBJECTS || (handles == nullptr && count != 0))
        return Failed(ERROR_INVALID_PARAMETER);
    const Deadline deadline(milliseconds);
    Objects objects;
    bool polled = true;
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<KernelObject> object = FindHandle(handles[i]);
        if (!object)
            return WAIT_FAILED;
        polled = polled && object->WaitDescriptor() >= 0;
        objects.push_back(std::move(object));
    }
    if (!polled) {
        if (count == 1 && descriptor < 0)
            return objects.front()->Wait(deadline);
        return Failed(ERROR_NOT_SUPPORTED);
    }
    if (waitAll != FALSE) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (objects[i] == objects[j])
                    return Failed(ERROR_INVALID_PARAMETER);
            }
        }
        return WaitAll(objects, deadline, descriptor);
    }
    return WaitAny(objects, deadline, descriptor);
}
