#pragma once
// The background uploads to the photo-sharing service: a queue whose first entry is the
// one being sent, one worker thread that sends them one at a time, and the hidden
// "LumaroFlickrUploaderWindow" through which finished uploads and the service's limit
// error come back to the UI thread. Every change of the queue happens on the UI thread
// and the registered lists hear of it there, after the lock is released.
//
// The worker reports a finished upload by its id, and the UI thread removes entry 0 only
// when it still has that id, so an entry removed meanwhile is never removed twice.
// Removing entry 0 while it is sent cancels the transfer. The service's limit error
// (code "6") empties the queue and raises the page event "flickr.uploaderr".
//
// Progress and the remaining time are computed from the current clock's milliseconds
// (replaceable in tests).
#include "Lumaro/library/collections/ListSinkBroadcaster.h"
#include "common/http/HttpCallbacks.h"
#include "platform/kernel/Handle.h"
#include "platform/window/WindowTypes.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AppObject;

struct FlickrUpload {
    // A local path or an "http:"/"https:" URL.
    std::wstring path;
    std::wstring title;
    std::wstring description;
    std::wstring tags;
    bool isPublic = false;
    bool isFriend = false;
    bool isFamily = false;
    bool resize = false;
    unsigned width = 0;
    unsigned height = 0;
    // As the page gave it; the unit of progress and of the rate.
    float size = 0;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    ULONGLONG id = 0;
};

class FlickrUploader {
public:
    static constexpr wchar_t WindowClass[] = L"LumaroFlickrUploaderWindow";
    static constexpr UINT FinishedMessage = WM_USER;
    static constexpr UINT DestroyMessage = WM_USER + 1;
    static constexpr UINT LimitReachedMessage = WM_USER + 2;

    explicit FlickrUploader(AppObject& owner);
    ~FlickrUploader();
    FlickrUploader(const FlickrUploader&) = delete;
    FlickrUploader& operator=(const FlickrUploader&) = delete;

    // The class's procedure, registered with the application's window classes.
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // On the UI thread: the window, then the worker; E_FAIL when either cannot be made.
    HRESULT Start();
    // Cancels the running upload and empties the queue, telling nobody.
    void CancelAll();
    // Stops the worker and waits for it, still answering what it sends meanwhile.
    void Stop();

    // Appends with the next id and wakes the worker.
    void Add(FlickrUpload upload);
    // E_INVALIDARG outside the queue; with an id, only when entry index still has it.
    HRESULT Remove(LONG index, const ULONGLONG* id);

    void Register(IItemData* list) { lists_.Advise(list); }
    void Unregister(IUnknown* list) { lists_.Unadvise(list); }

    LONG Count() const { return count_.load(); }
    HRESULT GetItemTitle(LONG index, BSTR* title);
    HRESULT GetItemSize(LONG index, float* size);
    LONG Percent();
    // Nothing is written when no upload runs.
    HRESULT GetUploadTitle(BSTR* title);
    LONG RemainingSeconds();

    // Called while the picture is sent.
    void ReportProgress(LONG percent);

private:
    class Transfer;

    static DWORD WorkerMain(void* parameter);
    void Run();
    HRESULT UploadPhoto(const FlickrUpload& upload);
    void OnLimitReached();
    void Removed(LONG index);

    AppObject& owner_;
    std::mutex lock_;
    std::condition_variable work_;
    bool workSignalled_ = false;
    bool stop_ = false;
    std::vector<FlickrUpload> queue_;
    std::atomic<LONG> count_{0};
    ULONGLONG nextId_ = 0;
    const FlickrUpload* running_ = nullptr;
    LONG percent_ = -1;
    LONG remaining_ = 0;
    float rate_ = 0;
    ULONGLONG startTick_ = 0;
    ListSinkBroadcaster lists_;
    HWND window_ = nullptr;
    UniqueHandle thread_;
};
