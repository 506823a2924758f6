#pragma once
// The monitor run in-process as the service thread runs it: Start, the message loop
// and Shutdown on a thread of its own; ending the object stops it as the stop
// control does. Header-only, for the suites and the bench.
#include "LumaroFileChangeMonitor/FileChangeMonitor.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"

#include <atomic>

namespace monitor_test {

// Runs the monitor as the service thread does: Start, the message loop, Shutdown.
class ServiceThread {
public:
    explicit ServiceThread(FileChangeMonitor& monitor) : monitor_(monitor)
    {
        thread_.Reset(CreateThread(nullptr, 0, Run, this, 0, nullptr));
    }
    ~ServiceThread()
    {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        SetEvent(monitor_.StopEvent());
        WaitForSingleObject(thread_.Get(), INFINITE);
    }
    // Once Start has returned, with its result.
    bool Running() const { return running_; }
    HRESULT StartResult() const { return started_; }

private:
    static DWORD Run(void* self)
    {
        auto& thread = *static_cast<ServiceThread*>(self);
        thread.threadId_ = GetCurrentThreadId();
        bool stopped = false;
        thread.started_ = thread.monitor_.Start(&stopped);
        thread.running_ = true;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
        thread.monitor_.Shutdown();
        return 0;
    }

    FileChangeMonitor& monitor_;
    UniqueHandle thread_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<HRESULT> started_{S_OK};
    std::atomic<bool> running_{false};
};

} // namespace monitor_test
