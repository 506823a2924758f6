/*
 * Shares a recursive lock between threads of several processes by placing a robust pthread mutex
 * in a shared segment, reached through handles. CreateMutexW goes through HandleForNamedObject,
 * which calls back to open the segment, and Initialise runs only when that segment is fresh. The
 * pthread mutex does the locking; owner_ and depth_ mirror which thread of this process holds it,
 * so each successful lock has to be followed by NoteAcquired. Release and the destructor both
 * decide by that record.
 */
#include "platform/kernel/MutexObject.h"

#include "platform/kernel/Deadline.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjectRegistry.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <cerrno>
#include <mutex>
#include <new>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A thread that owns a robust mutex keeps it on a list that the kernel walks
// when the thread ends; unmapping an owned mutex would break that list. The
// memory of a mutex closed while a live thread owns it therefore stays mapped.
void KeepMapped(std::shared_ptr<SharedSegment> segment)
{
    struct Kept {
        std::mutex lock;
        std::vector<std::shared_ptr<SharedSegment>> segments;
    };
    static Immortal<Kept> kept;
    std::lock_guard guard(kept->lock);
    kept->segments.push_back(std::move(segment));
}

}

void MutexObject::Initialise(void* data, bool owned)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Shared, because other processes lock it through their own mappings; robust, so that a lock
    // whose owner died returns EOWNERDEAD instead of blocking forever.
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    auto* mutex = ::new (data) pthread_mutex_t;
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (owned)
        pthread_mutex_lock(mutex);
}

MutexObject::MutexObject(std::shared_ptr<SharedSegment> segment)
        : segment_(std::move(segment)),
          mutex_(static_cast<pthread_mutex_t*>(segment_->Data()))
{}

MutexObject::~MutexObject()
{
    // Signal 0 sends nothing and only tests whether the owner's thread still exists in this
    // process. If it does not, segment_ is simply released with this object.
    const DWORD owner = owner_;
    if (owner != 0 && syscall(SYS_tgkill, getpid(), static_cast<pid_t>(owner), 0) == 0)
        KeepMapped(std::move(segment_));
}

void MutexObject::NoteAcquired()
{
    const DWORD self = GetCurrentThreadId();
    // A thread that locks again only raises the count: two waits give depth 2 and need two
    // releases.
    if (owner_ == self) {
        ++depth_;
    } else {
        // Whoever owned it before released it or died.
        owner_ = self;
        // Set rather than increased, since an owner that died may have left a higher depth behind.
        depth_ = 1;
    }
}

DWORD MutexObject::Wait(const Deadline& deadline)
{
    int result;
    if (deadline.IsImmediate())
        result = pthread_mutex_trylock(mutex_);
    else if (deadline.IsInfinite())
        result = pthread_mutex_lock(mutex_);
    else
        result = pthread_mutex_clocklock(mutex_, CLOCK_MONOTONIC, &deadline.When());
    switch (result) {
    case 0:
        NoteAcquired();
        return WAIT_OBJECT_0;
    case EOWNERDEAD:
        // Without this call the next unlock would make the mutex permanently unusable.
        pthread_mutex_consistent(mutex_);
        NoteAcquired();
        return WAIT_ABANDONED;
    case EBUSY:
    case ETIMEDOUT:
        return WAIT_TIMEOUT;
    default:
        SetLastError(Win32ErrorFromErrno(result));
        return WAIT_FAILED;
    }
}

bool MutexObject::Release()
{
    if (owner_ != GetCurrentThreadId()) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    // Before the unlock: the next owner records itself as soon as it has the mutex.
    if (--depth_ == 0)
        owner_ = 0;
    const int result = pthread_mutex_unlock(mutex_);
    if (result != 0) {
        // The unlock failed, so the count goes back: a depth of 1 had become 0 with no owner, and
        // is now 1 under this thread again.
        NoteAcquired();
        SetLastError(Win32ErrorFromErrno(result));
        return false;
    }
    return true;
}

HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, const wchar_t* name)
{
    std::string posixName;
    if (!PosixNameOf(name, posixName))
        return nullptr;
    const bool owned = initialOwner != FALSE;
    const auto open = [&]() -> OpenedObject {
        SegmentRequest request;
        request.posixName = posixName;
        request.kind = ObjectKind::Mutex;
        request.dataSize = sizeof(pthread_mutex_t);
        request.access = AccessFromAttributes(attributes);
        request.mapData = true;
        request.initialise = [owned](void* data) { MutexObject::Initialise(data, owned); };
        bool existed = false;
        std::shared_ptr<SharedSegment> segment = SharedSegment::Open(request, &existed);
        if (!segment)
            return {};
        // The type check passed to the registry sees only objects of this process; the kind in the
        // segment header also catches a name that another process gave to an event or a mapping.
        if (segment->Kind() != ObjectKind::Mutex) {
            SetLastError(ERROR_INVALID_HANDLE);
            return {};
        }
        auto mutex = std::make_shared<MutexObject>(std::move(segment));
        // Initialise locked the mutex before this object existed, so owner_ is still 0;
        // unrecorded, the creator's own Release would fail with ERROR_NOT_OWNER.
        if (owned && !existed)
            mutex->NoteAcquired();
        return {mutex, existed};
    };
    return HandleForNamedObject(
        posixName, [](const KernelObject& object) { return dynamic_cast<const MutexObject*>(&object) != nullptr; },
        open);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    const std::shared_ptr<MutexObject> object = FindHandleOf<MutexObject>(mutex);
    return object && object->Release() ? TRUE : FALSE;
}
