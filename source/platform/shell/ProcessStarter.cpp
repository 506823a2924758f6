/*
 * Start puts a pointer to a request on its own stack into request_ and sleeps until Serve, looping
 * on the constructor's thread, has filled in the outcome; lock_ guards the pointer and changed_
 * signals each change of state.
 */
#include "platform/shell/ProcessStarter.h"

#include <cerrno>

ProcessStarter::ProcessStarter() : thread_(&ProcessStarter::Serve, this)
{}

ProcessStarter::~ProcessStarter()
{
    {
        std::lock_guard lock(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::unique_ptr<StartedProcess> ProcessStarter::Start(const std::vector<std::string>& arguments,
                                                      StartedProcess::Streams streams)
{
    Request request{arguments, streams, nullptr};
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return request_ == nullptr; });
    request_ = &request;
    changed_.notify_all();
    changed_.wait(lock, [&] { return request.done; });
    // errno belongs to one thread, so the serving thread's value travels in the request.
    errno = request.error;
    return std::move(request.started);
}

void ProcessStarter::Serve()
{
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] { return ending_ || (request_ != nullptr && !request_->done); });
        if (ending_)
            return;
        Request& request = *request_;
        lock.unlock();
        request.started = StartedProcess::Start(request.arguments, request.streams);
        request.error = request.started ? 0 : errno;
        lock.lock();
        request.done = true;
        // Cleared under the same lock as done, because the request dies once its caller wakes and
        // returns.
        request_ = nullptr;
        changed_.notify_all();
    }
}
