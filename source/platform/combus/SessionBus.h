#pragma once
// This process's connection to the user's session bus (DBUS_SESSION_BUS_ADDRESS, else
// the user's bus) for calls between processes. Only its own thread touches the
// connection: other threads hand it tasks, and a thread that calls another process
// waits for the answer while it runs the tasks queued for it (ThreadInvoker.h).
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <systemd/sd-bus.h>

class SessionBus {
public:
    // Runs on the bus's thread; the connection is null when the bus has closed (the
    // task then only frees what it holds).
    using Task = std::function<void(sd_bus*)>;

    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Connects and starts the thread, once; `setup` adds the served objects before
    // any message is read. S_OK when open, else the connection's failure.
    HRESULT Open(const std::function<int(sd_bus*)>& setup);
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }
    // Stops the thread (pending calls fail with RPC_E_DISCONNECTED) and closes.
    void Close();

    // Runs the task on the bus's thread, later; at once with a null connection when closed.
    void Post(Task task);
    // Runs the task on the bus's thread and returns its result; -ENOTCONN when closed.
    int RunAndWait(const std::function<int(sd_bus*)>& task);

    // Calls the method and waits for its answer, running the calling thread's tasks
    // meanwhile. `build` appends the arguments and `read` reads the answer, both on the
    // bus's thread while the caller waits. A failed answer gives its HRESULT (BusErrors.h)
    // with its message in *errorText; no answer, no connection or another error of the
    // bus gives `unreachable`.
    HRESULT Call(const std::string& destination, const std::string& path, const char* interface, const char* member,
                 const std::function<int(sd_bus_message*)>& build, const std::function<HRESULT(sd_bus_message*)>& read,
                 HRESULT unreachable, std::string* errorText = nullptr);

private:
    struct PendingCall;

    void Run();
    void Wake();
    void RunTasks(sd_bus* bus);
    static int OnReply(sd_bus_message* reply, void* call, sd_bus_error* error);
    void FailPendingCalls();

    sd_bus* bus_ = nullptr;
    std::thread thread_;
    std::thread::id threadId_;
    UniqueFd wake_;
    std::atomic<bool> open_{false};
    std::atomic<bool> stop_{false};
    std::mutex openLock_;

    std::mutex tasksLock_;
    std::vector<Task> tasks_;
    bool accepting_ = false;

    // The bus's thread only.
    std::map<PendingCall*, std::shared_ptr<PendingCall>> pending_;
};
