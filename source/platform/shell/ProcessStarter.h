#pragma once
// Starts processes from a thread of its own, made by the constructor, so that they take
// that thread's scheduling policy and nice value rather than the asking thread's. A
// child keeps the policy of the thread that started it, and an unprivileged process
// cannot leave SCHED_IDLE: a program started from an idle-priority thread would run
// idle for good. Start may be called from any thread; the requests run one at a time.
#include "platform/shell/StartedProcess.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProcessStarter {
public:
    ProcessStarter();
    // Ends the thread; the processes it started run on.
    ~ProcessStarter();
    ProcessStarter(const ProcessStarter&) = delete;
    ProcessStarter& operator=(const ProcessStarter&) = delete;

    // As StartedProcess::Start, with errno set on the calling thread when it fails.
    std::unique_ptr<StartedProcess> Start(const std::vector<std::string>& arguments, StartedProcess::Streams streams);

private:
    struct Request {
        const std::vector<std::string>& arguments;
        StartedProcess::Streams streams;
        std::unique_ptr<StartedProcess> started;
        int error = 0;
        bool done = false;
    };

    void Serve();

    std::mutex lock_;
    std::condition_variable changed_;
    Request* request_ = nullptr;
    bool ending_ = false;
    std::thread thread_;
};
