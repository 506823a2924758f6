#pragma once
// The stop signals (SIGINT, SIGTERM) while the main program tears down after its
// message loop, when nothing else reads them: a thread watches the loop's signal
// descriptor, and a signal that arrives ends the process at once with status 1, after
// the trace log says so. A teardown that blocks never keeps the program from ending.
#include "platform/com/UniqueFd.h"

#include <thread>

class TeardownSignalWatch {
public:
    // Watches the signalfd (blocked SIGINT and SIGTERM), which must stay open as long
    // as the watch; a descriptor below 0 watches nothing.
    explicit TeardownSignalWatch(int signals);
    // Stops watching; the signals are left pending.
    ~TeardownSignalWatch();
    TeardownSignalWatch(const TeardownSignalWatch&) = delete;
    TeardownSignalWatch& operator=(const TeardownSignalWatch&) = delete;

private:
    UniqueFd stop_;
    std::thread thread_;
};
