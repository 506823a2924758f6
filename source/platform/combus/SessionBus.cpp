/*
 * Runs one sd-bus connection on a thread of its own and lets other threads use it through posted
 * tasks. Post queues a task and wakes the loop in Run; a task given a null bus must clean up
 * without sending. Call builds on this: it posts the request, keeps the calling thread in its
 * ThreadInvoker loop, and returns once OnReply or FailPendingCalls completes the call. pending_ is
 * touched by the bus's thread alone until Close has joined it.
 */
#include "platform/combus/SessionBus.h"

#include "platform/combus/BusErrors.h"
#include "platform/combus/ThreadInvoker.h"
#include "platform/kernel/LastError.h"
#include "platform/service/BusPoll.h"

#include <systemd/sd-bus.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <future>

struct SessionBus::PendingCall {
    SessionBus* owner = nullptr;
    std::function<HRESULT(sd_bus_message*)> read;
    HRESULT unreachable = RPC_E_DISCONNECTED;
    std::shared_ptr<ThreadInvoker> waiter;
    sd_bus_slot* slot = nullptr;
    // Written by the bus's thread before `done`.
    HRESULT result = E_FAIL;
    std::string errorText;
    std::atomic<bool> done{false};

    void Complete(HRESULT hr)
    {
        result = hr;
        // The release store pairs with the acquire load in Call, so a caller that sees `done` also
        // sees the result and error text. It must come before Wake, or the waiter could check too
        // early and sleep on.
        done.store(true, std::memory_order_release);
        waiter->Wake();
    }
};

SessionBus::~SessionBus()
{
    Close();
}

HRESULT SessionBus::Open(const std::function<int(sd_bus*)>& setup)
{
    std::lock_guard guard(openLock_);
    if (open_)
        return S_OK;
    sd_bus* bus = nullptr;
    int result = sd_bus_open_user(&bus);
    // No bus thread exists yet, so `setup` may use the connection directly on this thread.
    if (result >= 0)
        result = setup(bus);
    UniqueFd wake;
    if (result >= 0) {
        wake.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!wake)
            result = -errno;
    }
    if (result < 0) {
        sd_bus_flush_close_unref(bus);
        return HRESULT_FROM_WIN32(Win32ErrorFromErrno(-result));
    }
    bus_ = bus;
    wake_ = std::move(wake);
    stop_ = false;
    {
        std::lock_guard tasksGuard(tasksLock_);
        // Set before the thread starts; tasks posted from here on wait for its first round.
        accepting_ = true;
    }
    thread_ = std::thread([this] { Run(); });
    threadId_ = thread_.get_id();
    open_ = true;
    return S_OK;
}

void SessionBus::Close()
{
    std::lock_guard guard(openLock_);
    if (!thread_.joinable())
        return;
    stop_ = true;
    Wake();
    // Must not be reached on the bus's thread, which cannot join itself. After the join, pending_
    // and bus_ can be handled here without a race.
    thread_.join();
    open_ = false;
    std::vector<Task> left;
    {
        std::lock_guard tasksGuard(tasksLock_);
        accepting_ = false;
        left.swap(tasks_);
    }
    FailPendingCalls();
    // Tasks that arrived after the loop's last round still run, with a null bus, so that threads
    // waiting on them are let go.
    for (Task& task : left)
        task(nullptr);
    bus_ = sd_bus_flush_close_unref(bus_);
    wake_.Reset();
}

void SessionBus::Post(Task task)
{
    {
        std::lock_guard guard(tasksLock_);
        if (accepting_) {
            tasks_.push_back(std::move(task));
            task = nullptr;
        }
    }
    // A refused task runs at once on the posting thread with a null bus, so callers should not
    // hold a lock the task needs.
    if (task)
        task(nullptr);
    else
        Wake();
}

int SessionBus::RunAndWait(const std::function<int(sd_bus*)>& task)
{
    // On the bus's thread the task runs directly, since waiting for a queue that this same thread
    // empties would never end.
    if (std::this_thread::get_id() == threadId_)
        return bus_ != nullptr ? task(bus_) : -ENOTCONN;
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> result = done->get_future();
    Post([&task, done](sd_bus* bus) { done->set_value(bus != nullptr ? task(bus) : -ENOTCONN); });
    return result.get();
}

HRESULT SessionBus::Call(const std::string& destination, const std::string& path, const char* interface,
                         const char* member, const std::function<int(sd_bus_message*)>& build,
                         const std::function<HRESULT(sd_bus_message*)>& read, HRESULT unreachable,
                         std::string* errorText)
{
    auto call = std::make_shared<PendingCall>();
    call->owner = this;
    call->read = read;
    call->unreachable = unreachable;
    call->waiter = ThreadInvoker::Current();
    // Only the bus's thread can deliver the answer, so a wait there would never finish; a thread
    // without an invoker has no loop to wait in.
    if (!call->waiter || std::this_thread::get_id() == threadId_)
        return unreachable;
    // Capturing the arguments by reference holds because this function does not return before the
    // call completes, and the task completes it even with a null bus.
    Post([&, call](sd_bus* bus) {
        if (bus == nullptr) {
            call->Complete(unreachable);
            return;
        }
        sd_bus_message* message = nullptr;
        int result =
            sd_bus_message_new_method_call(bus, &message, destination.c_str(), path.c_str(), interface, member);
        if (result >= 0 && build)
            result = build(message);
        // The time limit of 0 selects sd-bus's default, after which OnReply receives an error.
        if (result >= 0)
            result = sd_bus_call_async(bus, &call->slot, message, OnReply, call.get(), 0);
        sd_bus_message_unref(message);
        if (result < 0) {
            call->Complete(result == -EINVAL || result == -ENXIO ? E_INVALIDARG : unreachable);
            return;
        }
        // Entered after sending without a race, because replies are processed on this same thread,
        // later.
        pending_.emplace(call.get(), call);
    });
    call->waiter->RunUntil([&call] { return call->done.load(std::memory_order_acquire); });
    if (errorText != nullptr)
        *errorText = call->errorText;
    return call->result;
}

int SessionBus::OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    auto* call = static_cast<PendingCall*>(userdata);
    SessionBus& owner = *call->owner;
    const auto found = owner.pending_.find(call);
    if (found == owner.pending_.end())
        return 0;
    // Keeps the call alive after its map entry is erased, as the waiting thread may drop its own
    // reference as soon as `done` is set.
    const std::shared_ptr<PendingCall> kept = found->second;
    owner.pending_.erase(found);
    sd_bus_slot_unref(kept->slot);
    kept->slot = nullptr;
    HRESULT hr = S_OK;
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
        hr = HResultFromBusError(error, kept->unreachable);
        if (error->message != nullptr)
            kept->errorText = error->message;
    } else if (kept->read) {
        hr = kept->read(reply);
    }
    kept->Complete(hr);
    return 0;
}

void SessionBus::FailPendingCalls()
{
    std::map<PendingCall*, std::shared_ptr<PendingCall>> failed;
    failed.swap(pending_);
    for (auto& [raw, call] : failed) {
        // Dropping the slot cancels the reply callback, so OnReply is not run later with a pointer
        // to a call that has gone.
        call->slot = sd_bus_slot_unref(call->slot);
        call->Complete(call->unreachable);
    }
}

void SessionBus::Wake()
{
    if (!wake_)
        return;
    // The eventfd adds up its writes: three wakes before a read leave 3, and one read clears them.
    // A wake sent before the loop starts to wait is therefore not lost.
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(wake_.Get(), &one, sizeof one);
}

void SessionBus::RunTasks(sd_bus* bus)
{
    std::vector<Task> ready;
    {
        std::lock_guard guard(tasksLock_);
        // Swapped out so that tasks run without the lock and may call Post themselves; what they
        // add waits for the next round.
        ready.swap(tasks_);
    }
    for (Task& task : ready)
        task(bus);
}

void SessionBus::Run()
{
    while (!stop_) {
        RunTasks(bus_);
        const BusPollResult result = ProcessAndWait(bus_, wake_.Get());
        if (result == BusPollResult::Failed) {
            // The connection is gone: what waits for an answer gets none.
            FailPendingCalls();
            // Refusing new tasks and taking the queued ones happen under one lock, so no task can
            // slip into a queue that nobody empties. They run after the unlock because a task may
            // post again.
            std::unique_lock guard(tasksLock_);
            accepting_ = false;
            std::vector<Task> left;
            left.swap(tasks_);
            guard.unlock();
            for (Task& task : left)
                task(nullptr);
            return;
        }
        if (result == BusPollResult::Woken) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = read(wake_.Get(), &count, sizeof count);
        }
    }
    // One last round with the live connection, so that messages posted just before the stop are
    // still sent.
    RunTasks(bus_);
}
