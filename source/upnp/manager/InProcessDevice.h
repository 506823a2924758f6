#pragma once
// The in-process media server's host: the library's content services run on a second
// event chain (the device chain) of their own thread, which also runs the actions that
// the local clients queue, one at a time in order, and the 100 ms tick that polls the
// library and reports its changes every tenth tick. It opens no socket: the library
// reaches the network only through the media server program.
//
// The services object and its store belong to the chain thread: it creates them
// before the chain runs (Create waits for that result) and releases them when the
// chain ends. Stop stops the chain, waits for its thread, then releases the actions
// still queued without running them; actions queued later are released the same way
// when the host goes.
#include "idl/ConnectionManagerService.h"
#include "idl/ContentDirectoryService.h"
#include "platform/com/ComPtr.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Handle.h"
#include "platform/microstack/EventChain.h"
#include "platform/microstack/TimerMonitor.h"
#include "upnp/control/ActionQueue.h"

#include <memory>
#include <string>

class InProcessDevice {
public:
    static constexpr ULONGLONG TickMilliseconds = 100;
    static constexpr ULONG TicksPerUpdateCheck = 10;
    static constexpr ULONG LastTick = 35999;

    // Starts the device chain thread on the clock and waits for the services over the
    // data folder; their failure is returned and nothing is left running.
    static HRESULT Create(const std::wstring& dataFolder, Clock& clock, std::shared_ptr<InProcessDevice>* device);

    explicit InProcessDevice(Clock& clock);
    ~InProcessDevice();
    InProcessDevice(const InProcessDevice&) = delete;
    InProcessDevice& operator=(const InProcessDevice&) = delete;

    void Stop();

    ActionQueue& Queue() { return queue_; }
    // Null once the chain has ended. For the listener registration, which any thread may make.
    ComPtr<IContentDirectoryService> ContentDirectory();
    DWORD ChainThreadId() const { return chainThreadId_; }

private:
    class QueueLink;

    static DWORD ChainThread(void* parameter);
    void RunQueued();
    void Run(UpnpAction& action);
    void Tick();

    std::wstring dataFolder_;
    EventChain chain_;
    ActionQueue queue_;
    std::shared_ptr<TimerMonitor> timers_;
    UniqueHandle created_;
    UniqueHandle thread_;
    DWORD chainThreadId_ = 0;
    HRESULT createResult_ = E_FAIL;
    std::mutex servicesLock_;
    ComPtr<IContentDirectoryService> contentDirectory_;
    ComPtr<IConnectionManagerService> connectionManager_;
    ULONG tick_ = 0;
};
