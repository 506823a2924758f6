#pragma once
// The slideshow's decoding thread: a queue of picture requests worked through one at a
// time at the lowest priority. Requests are cancelled by key or all at once; a request
// being decoded keeps running but sees its cancelled flag.
#include "Lumaro/player/slideshow/SlideshowPicture.h"
#include "platform/kernel/Handle.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

struct PictureRequest {
    bool cancelled = false;
    std::wstring url;
    int key = 0;
    ComPtr<SlideshowPicture> picture;
    // The picture came from another server: only a web address it may name is fetched.
    bool remote = false;
};

struct IPictureLoaderOwner {
    // Decodes one request on the loader thread; the request's cancelled flag and the
    // picture's bitmap are read and written under lock only.
    virtual void LoadPicture(const PictureRequest& request, std::mutex& lock) = 0;

protected:
    ~IPictureLoaderOwner() = default;
};

class PictureLoader {
public:
    explicit PictureLoader(IPictureLoaderOwner& owner) : owner_(owner) {}
    ~PictureLoader() { StopThread(); }
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    HRESULT StartThread();
    // Stops the thread and waits for it without time-out.
    void StopThread();
    bool IsRunning() const { return thread_ != nullptr; }

    HRESULT Enqueue(PictureRequest request);
    void Cancel(int key);
    void Clear();
    std::mutex& Lock() { return lock_; }
    // Blocks until every queued request has been worked through.
    void WaitUntilIdle();

private:
    static DWORD ThreadStart(void* parameter);
    void Run();

    IPictureLoaderOwner& owner_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool woken_ = false;
    bool stop_ = false;
    std::vector<PictureRequest> queue_;
    std::optional<PictureRequest> current_;
    HANDLE thread_ = nullptr;
};
