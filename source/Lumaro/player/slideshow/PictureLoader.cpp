/*
 * Runs picture requests in arrival order on one worker thread, which hands each to the owner for
 * decoding. The queue, the request in work and the stop and wake flags are shared under lock_,
 * which is released while the owner decodes.
 */
#include "Lumaro/player/slideshow/PictureLoader.h"

#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <algorithm>

// Clearing stop_ lets the loader start again after StopThread.
HRESULT PictureLoader::StartThread()
{
    if (thread_ != nullptr)
        return S_OK;
    {
        std::lock_guard guard(lock_);
        stop_ = false;
    }
    thread_ = CreateThread(nullptr, 0, &PictureLoader::ThreadStart, this, 0, nullptr);
    return thread_ != nullptr ? S_OK : E_FAIL;
}

// The flags are set under the lock so that the worker cannot miss them between its test and its
// wait. A decode in progress is finished first.
void PictureLoader::StopThread()
{
    if (thread_ == nullptr)
        return;
    {
        std::lock_guard guard(lock_);
        stop_ = true;
        woken_ = true;
    }
    wake_.notify_one();
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

HRESULT PictureLoader::Enqueue(PictureRequest request)
{
    {
        std::lock_guard guard(lock_);
        try {
            queue_.push_back(std::move(request));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        woken_ = true;
    }
    wake_.notify_one();
    return S_OK;
}

// Takes the lock, which is not recursive, so a caller must not hold Lock() here.
void PictureLoader::Cancel(int key)
{
    std::lock_guard guard(lock_);
    std::erase_if(queue_, [key](const PictureRequest& request) { return request.key == key; });
    if (current_ && current_->key == key)
        current_->cancelled = true;
}

// Also returns when no thread runs or a stop is requested, as the queue would then never empty.
void PictureLoader::WaitUntilIdle()
{
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return (queue_.empty() && !current_) || thread_ == nullptr || stop_; });
}

void PictureLoader::Clear()
{
    std::lock_guard guard(lock_);
    queue_.clear();
    if (current_)
        current_->cancelled = true;
}

DWORD PictureLoader::ThreadStart(void* parameter)
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    static_cast<PictureLoader*>(parameter)->Run();
    return 0;
}

void PictureLoader::Run()
{
    for (;;) {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [this] { return woken_; });
        woken_ = false;
        if (stop_) {
            idle_.notify_all();
            return;
        }
        while (!queue_.empty() && !stop_) {
            current_ = std::move(queue_.front());
            queue_.erase(queue_.begin());
            // The request stays in current_ so that Cancel reaches it while it decodes.
            const PictureRequest& request = *current_;
            // The reference stays valid without the lock because only this thread replaces or
            // resets current_.
            guard.unlock();
            owner_.LoadPicture(request, lock_);
            guard.lock();
            current_.reset();
        }
        idle_.notify_all();
        if (stop_)
            return;
    }
}
