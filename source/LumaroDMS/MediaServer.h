#pragma once
// The media server device and its threads. Start runs the server thread, which
// loads the device identity and builds the device (CreateDevice), then runs chain 1
// (SSDP, HTTP, address changes) until Stop; the device chain thread runs chain 2
// (the content services and the 100 ms tick). Start returns when the device is
// ready (S_OK), when the stop event comes first (S_OK with *stopped set), or with
// the server thread's failure when it ended before it was ready.
//
// A stop that arrives while the device is still being built is kept under the
// address lock: CreateDevice checks it after each long step and before it runs
// chain 1, and goes straight to its clean-up, so no announcement is ever sent.
#include "platform/kernel/Clock.h"
#include "platform/kernel/Handle.h"
#include "platform/microstack/EventChain.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MediaServer {
public:
    struct Options {
        // The clock of both chains; tests drive the timers with a manual clock.
        Clock* clock = &SystemClock();
    };

    MediaServer();
    explicit MediaServer(Options options);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    HRESULT Start(bool* stopped);
    // Ends the device and waits for the server thread; harmless when none runs.
    void Stop();
    HANDLE StopEvent() const { return stopEvent_.Get(); }

private:
    static DWORD ThreadProc(void* server);
    HRESULT CreateDevice();
    // True when a stop came; the caller then goes to its clean-up.
    bool StopRequested();

    Options options_;
    std::wstring dataFolder_;
    std::string udn_;
    std::string serialNumber_;
    // Guards the address list and the stop request against the chain's creation.
    std::mutex addressLock_;
    std::vector<std::uint32_t> addresses_;
    bool stopRequested_ = false;
    std::unique_ptr<EventChain> chain1_;
    UniqueHandle serverThread_;
    UniqueHandle readyEvent_;
    UniqueHandle stopEvent_;
    std::atomic<HRESULT> startResult_{S_OK};
};
