/*
 * Builds the application object, starts its background work and takes it down again. Create opens
 * the database and hands over to Init, which registers the window classes, makes the hidden
 * window, starts the manager and file queue and then the work queues. Queue workers come back into
 * the object through the RunJob overloads. Calls for the UI thread wait in posted_ under
 * postedLock_, and one window message per call makes the hidden window run them. The destructor
 * also serves an object whose Init stopped half-way, so it must cope with members that were never
 * set.
 */
#include "Lumaro/library/AppObject.h"

#include "Lumaro/library/folders/Drives.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/UsageDb.h"
#include "platform/kernel/LastError.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <cstring>
#include <utility>

namespace {

constexpr DWORD kDatabaseBusyTimeout = 5000;

constexpr wchar_t kQueryResultWindowClass[] = L"LumaroQueryResultBaseWindow";

// Registers the three hidden window classes; a class another object registered stays.
void RegisterWindowClasses(WNDPROC queryResultProcedure)
{
    const std::pair<const wchar_t*, WNDPROC> classes[] = {
        {kQueryResultWindowClass, queryResultProcedure},
        {L"LumaroDrivesWindow", Drives::WindowProcedure},
        {FlickrUploader::WindowClass, FlickrUploader::WindowProcedure},
    };
    for (const auto& [name, procedure] : classes) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = name;
        RegisterClassW(&windowClass);
    }
}

// The stored value is the eight raw bytes of a DATE, so the bits are copied and not converted as a
// number. Without a stored value the bits are 0, which is the date 0.0 in 1899, and the first
// CheckMessage finds a check due.
DATE ReadLastMessageCheck()
{
    ULONGLONG bits = 0;
    Settings::GetQword(L"LastMessageCheck", 0, &bits);
    DATE date = 0;
    std::memcpy(&date, &bits, sizeof(date));
    return date;
}

} // namespace

AppObject::AppObject() : lastMessageCheck_(ReadLastMessageCheck())
{}

HRESULT AppObject::Create(const std::wstring& applicationPath, const std::wstring& userDataPath, IFrameHost* frameHost,
                          IPlayerServices* player, HWND hostWindow, ILumaro** app)
{
    return Create(applicationPath, userDataPath, frameHost, player, hostWindow, app, Seams{});
}

HRESULT AppObject::Create(const std::wstring& applicationPath, const std::wstring& userDataPath, IFrameHost* frameHost,
                          IPlayerServices* player, HWND hostWindow, ILumaro** app, const Seams& seams)
{
    if (!app)
        return E_POINTER;
    *app = nullptr;
    // The local reference owns the object: each early return below releases it and so runs the
    // destructor, even after a partial Init.
    ComPtr<AppObject> object = MakeComObject<AppObject>();
    if (!object)
        return E_OUTOFMEMORY;
    // A failed open comes back as one of two codes: 0x888903F1 becomes 0x888903E9, and every other
    // failure becomes 0x888903E8.
    HRESULT hr = LumaroDatabase::Open(userDataPath, nullptr, object->database_.GetAddressOf());
    if (FAILED(hr))
        return hr == static_cast<HRESULT>(0x888903F1) ? static_cast<HRESULT>(0x888903E9)
                                                      : static_cast<HRESULT>(0x888903E8);
    hr = object->Init(applicationPath, userDataPath, hostWindow, seams);
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"Application object start failed");
        return hr;
    }
    // Set only after Init has succeeded, so FrameHost and Player return null while Init runs.
    object->frameHost_ = frameHost;
    object->player_ = player;
    // The query takes the caller's own reference; the local one goes when the function returns.
    return object->QueryInterface(ILumaro::Iid, reinterpret_cast<void**>(app));
}

HRESULT AppObject::Init(const std::wstring& applicationPath, const std::wstring& userDataPath, HWND hostWindow,
                        const Seams& seams)
{
    hostWindow_ = hostWindow;
    folderSeams_ = seams.folders;
    applicationPath_ = applicationPath;
    userDataPath_ = userDataPath;
    imagesFolder_ = userDataPath + L"Images";
    // The folder is marked without its closing slash, which is added afterwards for the joining of
    // file names. With the user data path "C:/Data/", "C:/Data/Images" is marked and
    // "C:/Data/Images/" is kept.
    folderScanner_.MarkFolder(imagesFolder_);
    imagesFolder_ += L"/";
    // Must come before CreateQueryResultWindow, which finds its class by name.
    RegisterWindowClasses(QueryResultWindowProcedure);

    HRESULT hr = CreateQueryResultWindow();
    if (SUCCEEDED(hr))
        hr = StartManagerAndQueue(userDataPath + L"ImportQueue", seams);
    if (SUCCEEDED(hr)) {
        SetImageCacheDbPath(userDataPath + L"Thumbnail.db", kDatabaseBusyTimeout);
        SetUsageDbPath(userDataPath + L"Usage.db", kDatabaseBusyTimeout);
        GetUsageDb();
        LoadMusicGenres(musicGenres_);
        LoadMovieGenres(movieGenres_);
        // The braces run all five starts before the loop looks at a result, so one failure does
        // not keep the others from starting. The first failure in list order becomes the result.
        for (HRESULT started : {lookupQueue_.Start(), driveScanQueue_.Start(), scrobbleQueue_.Start(),
                                downloads_.Queue().Start(), uploader_.Start()}) {
            if (FAILED(started) && SUCCEEDED(hr))
                hr = started;
        }
    }
    // Outside the success branch on purpose: the pending plays are loaded, and their number
    // reported, even when an earlier step failed.
    const std::size_t storedPlays = scrobbler_.LoadPending();
    if (seams.pendingPlaysLoaded)
        seams.pendingPlaysLoaded(storedPlays);
    return hr;
}

// The file queue is opened only once the manager has started. When the start fails, manager_ stays
// set, and the destructor then stops it.
HRESULT AppObject::StartManagerAndQueue(const std::wstring& fileQueueBase, const Seams& seams)
{
    HRESULT hr = UpnpManager::CreateInstance(&manager_);
    if (FAILED(hr))
        return hr;
    // The seams go in before Start, so that they are in place for the whole start-up.
    manager_->SetSeams(seams.manager);
    hr = FAILED(seams.failManagerStart) ? seams.failManagerStart : manager_->Start(userDataPath_, true);
    if (FAILED(hr))
        return hr;
    return OpenFileQueue(fileQueueBase, &fileQueue_);
}

// The workers call RunJob on this object and use members such as scrobbler_ and folderScanner_, so
// the queues are stopped here in the body, while all members still exist.
AppObject::~AppObject()
{
    uploader_.CancelAll();
    fileQueue_.reset();
    if (manager_) {
        manager_->Stop();
        manager_.reset();
    }
    lookupQueue_.Clear();
    driveScanQueue_.Clear();
    scrobbleQueue_.Clear();
    downloads_.Queue().Clear();
    // Every queue is asked to stop before the first Stop call, so that none waits for its request
    // until another has finished.
    lookupQueue_.RequestStop();
    driveScanQueue_.RequestStop();
    scrobbleQueue_.RequestStop();
    downloads_.Queue().RequestStop();
    lookupQueue_.Stop();
    driveScanQueue_.Stop();
    scrobbleQueue_.Stop();
    downloads_.Queue().Stop();
    uploader_.Stop();
    // Last, so that PostToUiThread still finds a window while the workers wind down.
    DestroyQueryResultWindow();
}

HRESULT AppObject::CreateQueryResultWindow()
{
    // A message-only window, never shown. It belongs to the calling thread, whose message loop
    // therefore runs the posted calls; the last argument reaches WM_NCCREATE as the owner.
    HWND window = CreateWindowExW(0, kQueryResultWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, this);
    if (!window)
        return HRESULT_FROM_WIN32(GetLastError());
    std::lock_guard hold(postedLock_);
    queryResultWindow_ = window;
    return S_OK;
}

void AppObject::DestroyQueryResultWindow()
{
    HWND window = nullptr;
    {
        std::lock_guard hold(postedLock_);
        // Clearing the member under the lock comes first: from here on PostToUiThread returns
        // E_UNEXPECTED and queues nothing more.
        window = std::exchange(queryResultWindow_, nullptr);
    }
    if (!window)
        return;
    // A release on another thread cannot destroy the window: it then stays without owner.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

// WM_USER runs the oldest call posted to the UI thread; WM_USER + 1 closes the window.
LRESULT AppObject::QueryResultWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        // Stores the owner passed to CreateWindowExW, so that later messages can find the object.
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        return TRUE;
    case WM_USER:
        // The owner is null once DestroyQueryResultWindow has cleared it; a message still waiting
        // then does nothing.
        if (auto* owner = reinterpret_cast<AppObject*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            owner->RunPostedCall();
        return 1;
    case WM_USER + 1:
        DestroyWindow(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// One WM_USER per call, each running the oldest call: the calls keep their order, and a
// call that pumps messages lets the later ones run meanwhile.
HRESULT AppObject::PostToUiThread(std::function<void()> call)
{
    if (!call)
        return E_INVALIDARG;
    HWND window = nullptr;
    {
        std::lock_guard hold(postedLock_);
        if (!queryResultWindow_)
            return E_UNEXPECTED;
        try {
            // The call is queued before its message is posted, so the message cannot arrive ahead
            // of the call it stands for.
            posted_.push_back(std::move(call));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        window = queryResultWindow_;
    }
    if (!PostMessageW(window, WM_USER, 0, 0))
        return HRESULT_FROM_WIN32(GetLastError());
    return S_OK;
}

void AppObject::RunPostedCall()
{
    std::function<void()> call;
    {
        // The lock covers only the removal. The call runs without it, because it may itself use
        // PostToUiThread, which takes the same non-recursive mutex.
        std::lock_guard hold(postedLock_);
        if (posted_.empty())
            return;
        call = std::move(posted_.front());
        posted_.pop_front();
    }
    call();
}

ComPtr<IQueryProgressSink> AppObject::QueryProgressSink() const
{
    ComPtr<IQueryProgressSink> sink;
    if (frameHost_)
        frameHost_->GetQueryProgressSink(sink.GetAddressOf());
    return sink;
}

HRESULT AppObject::OnSuspend()
{
    if (manager_)
        manager_->Suspend();
    return S_OK;
}

HRESULT AppObject::OnResume()
{
    if (manager_)
        manager_->Resume();
    return S_OK;
}

HRESULT AppObject::QueuePlay(const ScrobbleRecord& play)
{
    auto job = std::make_unique<ScrobbleJob>();
    job->play = play;
    // The time, in UTC, is taken when the play is queued, so a wait in the queue does not shift
    // it. It replaces whatever playedAt the caller passed.
    GetSystemTime(&job->play.playedAt);
    scrobbleQueue_.Add(std::move(job));
    return S_OK;
}

HRESULT AppObject::RunJob(LookupJob& job, std::mutex&)
{
    return RunLookupJob(job);
}

HRESULT AppObject::RunJob(ScrobbleJob& job, std::mutex&)
{
    // Lets the statistics client ask for the job's own flag through CancelCheck. The flag is read
    // afresh at each question, so a cancellation set during Run is seen at the next one.
    struct JobCancel final : CancelCheck {
        explicit JobCancel(ScrobbleJob& job) : job_(job) {}
        BOOL ShouldStop() override { return job_.cancelled; }
        ScrobbleJob& job_;
    } cancel(job);
    scrobbler_.Run(job.play, &cancel);
    return S_OK;
}

HRESULT AppObject::RunJob(DriveScanJob& job, std::mutex&)
{
    if (job.drive.empty())
        folderScanner_.ScanAllDrives(job.cancelled);
    else
        folderScanner_.ScanDrive(job.cancelled, job.drive);
    return S_OK;
}
