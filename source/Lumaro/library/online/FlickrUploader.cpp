/*
 * Sends queued photos one at a time from a worker thread and keeps the page's lists in step with
 * the queue. Add wakes Run, which copies the front entry, passes it to UploadPhoto and then
 * reports its id to the window, whose procedure calls Remove on the UI thread. Both threads share
 * the queue, the running pointer and the progress numbers under lock_. That lock is not recursive,
 * so it must be free whenever a list is told of a change or a message is sent to the window.
 */
#include "Lumaro/library/online/FlickrUploader.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/online/PhotoServiceSettings.h"
#include "Lumaro/library/online/UploadBody.h"
#include "Lumaro/library/online/UploadPicture.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "common/http/HttpClient.h"
#include "platform/com/Bstr.h"
#include "platform/com/HGlobalStream.h"
#include "platform/com/Variant.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Thread.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "platform/xml/XmlDom.h"
#include "upnp/soap/WorkerShutdownWait.h"

namespace {

constexpr ULONG kBlock = 1024;

// Appends blocks until the stream ends, which shows as S_FALSE or as a read of zero bytes. The
// block is stored before that test because the last read can still carry data: 2500 bytes can
// arrive as 1024, 1024 and 452.
HRESULT ReadAll(IStream* stream, std::vector<std::uint8_t>& bytes)
{
    std::uint8_t block[kBlock];
    while (true) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(block, kBlock, &read);
        if (FAILED(hr))
            return hr;
        bytes.insert(bytes.end(), block, block + read);
        if (read == 0 || hr == S_FALSE)
            return S_OK;
    }
}

HRESULT StreamOf(const std::string& bytes, ComPtr<IStream>& stream)
{
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf());
    ULONG written = 0;
    if (SUCCEEDED(hr))
        hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // Writing leaves the position at the end, so without this seek a reader would get no bytes.
    LARGE_INTEGER start{};
    if (SUCCEEDED(hr))
        hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return hr;
}

// Whether the service's answer is its upload-limit error.
bool IsLimitError(IStream* answer)
{
    ComPtr<IXMLDOMDocument2> document;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // With async off, load returns only once the answer is parsed, so the query below sees the
    // whole document. An answer that cannot be parsed counts as no limit error.
    if (FAILED(CreateDomDocument(document.GetAddressOf())) || FAILED(document->put_async(VARIANT_FALSE))
        || FAILED(document->load(Variant(static_cast<IUnknown*>(answer)), &loaded)) || !loaded)
        return false;
    ComPtr<IXMLDOMNode> error;
    if (document->selectSingleNode(L"/rsp/err", error.GetAddressOf()) != S_OK || !error)
        return false;
    ComPtr<IXMLDOMElement> element;
    Variant code;
    if (FAILED(error->QueryInterface(IXMLDOMElement::Iid, reinterpret_cast<void**>(element.GetAddressOf())))
        || FAILED(element->getAttribute(L"code", &code)) || code.vt != VT_BSTR)
        return false;
    return BstrView(code.bstrVal) == L"6";
}

}

// The running upload's cancel flag and progress, as the HTTP functions see them.
class FlickrUploader::Transfer final : public CancelCheck, public ProgressCallback {
public:
    Transfer(FlickrUploader& uploader, const FlickrUpload& upload) : uploader_(uploader), upload_(upload) {}
    BOOL ShouldStop() override { return upload_.cancel->load() ? TRUE : FALSE; }
    void OnProgress(LONG percent) override { uploader_.ReportProgress(percent); }

private:
    FlickrUploader& uploader_;
    const FlickrUpload& upload_;
};

FlickrUploader::FlickrUploader(AppObject& owner) : owner_(owner)
{}

FlickrUploader::~FlickrUploader()
{
    // Only the thread that made a window can destroy it, so the window does it on request. It also
    // forgets this object first, so reports the worker sends from here on no longer reach it.
    if (window_)
        SendMessageW(window_, DestroyMessage, 0, 0);
    Stop();
}

LRESULT FlickrUploader::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* uploader = reinterpret_cast<FlickrUploader*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        return TRUE;
    case FinishedMessage:
        // wParam points to the id in the worker's own copy, which stays alive because the worker
        // waits in SendMessageW until this returns.
        if (uploader)
            uploader->Remove(0, reinterpret_cast<const ULONGLONG*>(wParam));
        return 1;
    case DestroyMessage:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
        return 0;
    case LimitReachedMessage:
        if (uploader)
            uploader->OnLimitReached();
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

HRESULT FlickrUploader::Start()
{
    // The window comes before the thread because the worker sends its reports to window_ without
    // checking it.
    window_ =
        CreateWindowExW(0, WindowClass, L"LumaroFlickrUploader", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, this);
    if (!window_)
        return E_FAIL;
    thread_.Reset(CreateThread(nullptr, 0, WorkerMain, this, 0, nullptr));
    return thread_ ? S_OK : E_FAIL;
}

void FlickrUploader::CancelAll()
{
    std::lock_guard hold(lock_);
    // The cancelled upload still reports that it finished; Remove then meets an empty queue or an
    // entry with another id and changes nothing.
    if (running_)
        running_->cancel->store(true);
    queue_.clear();
    count_ = 0;
}

void FlickrUploader::Stop()
{
    {
        std::lock_guard hold(lock_);
        // Both flags are needed: workSignalled_ ends the wait in Run, and stop_ makes it return
        // instead of looking for work.
        stop_ = true;
        workSignalled_ = true;
        if (running_)
            running_->cancel->store(true);
    }
    work_.notify_all();
    if (thread_) {
        WaitForWorkerThreads({thread_.Get()}, true);
        thread_.Reset();
    }
}

void FlickrUploader::Add(FlickrUpload upload)
{
    LONG inserted = 0;
    {
        std::lock_guard hold(lock_);
        upload.id = nextId_++;
        queue_.push_back(std::move(upload));
        inserted = static_cast<LONG>(queue_.size()) - 1;
        count_ = static_cast<LONG>(queue_.size());
        workSignalled_ = true;
    }
    work_.notify_all();
    // The lock is released by now, since a list may answer by asking for the new row's title,
    // which takes it again.
    lists_.ItemInserted(inserted);
}

HRESULT FlickrUploader::Remove(LONG index, const ULONGLONG* id)
{
    {
        std::lock_guard hold(lock_);
        if (index < 0 || static_cast<std::size_t>(index) >= queue_.size())
            return E_INVALIDARG;
        FlickrUpload& entry = queue_[static_cast<std::size_t>(index)];
        // If entry 7 is removed while it is being sent and 8 moves to the front, the late report
        // for 7 finds 8 here and leaves it alone.
        if (id && entry.id != *id)
            return S_OK;
        // The worker sends from its own copy, so erasing the entry alone would not stop the
        // transfer.
        if (index == 0 && running_)
            running_->cancel->store(true);
        queue_.erase(queue_.begin() + index);
        count_ = static_cast<LONG>(queue_.size());
    }
    lists_.ItemRemoved(index);
    return S_OK;
}

void FlickrUploader::OnLimitReached()
{
    // Going from the last row to the first keeps each index valid: three entries go as 2, 1, 0.
    // Row 0 also cancels an upload that has started since the limit was reported.
    for (LONG index = Count() - 1; index >= 0; --index)
        Remove(index, nullptr);
    if (IPlayerServices* player = owner_.Player())
        player->FireEvent(Bstr(L"flickr.uploaderr").Get());
}

HRESULT FlickrUploader::GetItemTitle(LONG index, BSTR* title)
{
    if (!title)
        return E_POINTER;
    std::lock_guard hold(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= queue_.size())
        return E_INVALIDARG;
    return Bstr(queue_[static_cast<std::size_t>(index)].title).CopyTo(title);
}

HRESULT FlickrUploader::GetItemSize(LONG index, float* size)
{
    if (!size)
        return E_POINTER;
    std::lock_guard hold(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= queue_.size())
        return E_INVALIDARG;
    *size = queue_[static_cast<std::size_t>(index)].size;
    return S_OK;
}

LONG FlickrUploader::Percent()
{
    // The value is -1 from the start of an upload until its first progress report.
    std::lock_guard hold(lock_);
    return percent_;
}

HRESULT FlickrUploader::GetUploadTitle(BSTR* title)
{
    if (!title)
        return E_POINTER;
    std::lock_guard hold(lock_);
    // running_ points to a local variable of Run, which clears the pointer under this lock before
    // the variable goes away.
    return running_ ? Bstr(running_->title).CopyTo(title) : S_OK;
}

LONG FlickrUploader::RemainingSeconds()
{
    std::lock_guard hold(lock_);
    return remaining_;
}

void FlickrUploader::ReportProgress(LONG percent)
{
    std::lock_guard hold(lock_);
    percent_ = percent;
    // Below 10 percent the rate stays at the 0 set when the upload began, so the remaining time is
    // 0 too.
    if (!queue_.empty() && percent >= 10) {
        const auto elapsed = static_cast<DWORD>(CurrentClock().Now() - startTick_);
        // Size units per second: 50 percent of size 4 after 4000 ms gives 0.5. The clock starts
        // before the picture is fetched and prepared, so that time lowers the rate.
        rate_ = elapsed ? static_cast<float>(percent * queue_[0].size * 0.01 * 1000 / elapsed) : 0;
    }
    if (rate_ > 0 && !queue_.empty()) {
        // The rest of the running entry plus the waiting ones. At 50 percent of size 4 with a size
        // 3 waiting, 2 + 3 = 5 units at 0.5 per second give 10 seconds.
        double left = (100 - percent) * queue_[0].size * 0.01;
        for (std::size_t at = 1; at < queue_.size(); ++at)
            left += queue_[at].size;
        remaining_ = static_cast<LONG>(left / rate_);
    } else {
        remaining_ = 0;
    }
}

DWORD FlickrUploader::WorkerMain(void* parameter)
{
    static_cast<FlickrUploader*>(parameter)->Run();
    return 0;
}

void FlickrUploader::Run()
{
    while (true) {
        {
            std::unique_lock hold(lock_);
            work_.wait(hold, [this] { return workSignalled_; });
            // Cleared under the lock before the queue is drained, so an Add during the drain sets
            // it again and is not missed. At worst one more pass finds the queue empty.
            workSignalled_ = false;
            if (stop_)
                return;
        }
        while (true) {
            FlickrUpload upload;
            {
                std::lock_guard hold(lock_);
                if (queue_.empty() || stop_)
                    break;
                upload = queue_.front();
                upload.cancel = std::make_shared<std::atomic<bool>>(false);
                queue_.front().cancel = upload.cancel;
                running_ = &upload;
                percent_ = -1;
                remaining_ = 0;
                rate_ = 0;
                startTick_ = CurrentClock().Now();
            }
            const HRESULT hr = UploadPhoto(upload);
            if (FAILED(hr))
                GetTraceLog().Error(hr, L"Photo upload failed");
            // Failed and cancelled uploads are reported too, so that they leave the queue and the
            // next can start. lock_ must be free here, because Remove takes it on the UI thread
            // while this thread waits.
            SendMessageW(window_, FinishedMessage, reinterpret_cast<WPARAM>(&upload.id), 0);
            std::lock_guard hold(lock_);
            running_ = nullptr;
        }
    }
}

HRESULT FlickrUploader::UploadPhoto(const FlickrUpload& upload)
{
    const std::string boundary = UploadBody::MakeBoundary();
    std::vector<FlickrParam> params;
    std::string signature;
    {
        // The request belongs to the owner, so it is filled and signed under the owner's lock.
        // Copying the parameters lets that lock go before the slow network work.
        std::lock_guard hold(owner_.OnlineLock());
        FlickrRequest& request = owner_.PhotoServiceRequest();
        request.AddAuthParams(true);
        if (!upload.title.empty())
            request.AddParam(L"title", upload.title.c_str());
        if (!upload.description.empty())
            request.AddParam(L"description", upload.description.c_str());
        if (!upload.tags.empty())
            request.AddParam(L"tags", upload.tags.c_str());
        request.AddParam(L"is_public", upload.isPublic ? L"1" : L"0");
        request.AddParam(L"is_friend", upload.isFriend ? L"1" : L"0");
        request.AddParam(L"is_family", upload.isFamily ? L"1" : L"0");
        if (!request.Sign(signature))
            return E_UNEXPECTED;
        params = request.Params();
    }

    Transfer transfer(*this, upload);
    ComPtr<IStream> source;
    HRESULT hr = HasHttpScheme(upload.path)
        ? HttpGetStream(upload.path.c_str(), false, nullptr, 0, nullptr, nullptr, &transfer, nullptr,
                        source.GetAddressOf(), nullptr, nullptr)
        : SHCreateStreamOnFile(upload.path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, source.GetAddressOf());
    // A cancel noticed after a good fetch returns success, so Run does not log it as an error.
    if (FAILED(hr) || transfer.ShouldStop())
        return hr;
    std::vector<std::uint8_t> stored;
    if (FAILED(hr = ReadAll(source.Get(), stored)))
        return hr;
    std::vector<std::uint8_t> picture;
    hr = UploadPicture::Prepare(std::move(stored), upload.resize, {upload.width, upload.height}, &picture);
    // S_FALSE, a picture that cannot be decoded, ends here as well: nothing is posted or logged,
    // and the entry leaves the queue.
    if (hr != S_OK)
        return hr;

    ComPtr<IStream> body;
    if (FAILED(hr = StreamOf(UploadBody::Build(params, signature, WideToUtf8(upload.path), boundary, picture), body)))
        return hr;
    const std::wstring url = Utf8ToWide(
        PhotoServiceSettings::Read(PhotoServiceSettings::kUploadBaseUrl, PhotoServiceSettings::kDefaultUploadBaseUrl)
        + PhotoServiceSettings::kUploadPath);
    ComPtr<IStream> answer;
    hr = HttpPostToStream(url.c_str(), UploadBody::HeaderText(boundary).c_str(), body.Get(), &transfer, &transfer,
                          answer.GetAddressOf(), nullptr);
    if (FAILED(hr))
        return hr;
    // Posted, not sent, so the worker does not wait while the UI thread empties the queue.
    if (answer && IsLimitError(answer.Get()))
        PostMessageW(window_, LimitReachedMessage, 0, 0);
    return S_OK;
}
