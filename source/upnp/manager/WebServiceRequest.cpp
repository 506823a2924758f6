/*
 * Runs one web fetch from start to "done" across three parties: the thread that owns the window,
 * the fetcher's callbacks and, in list mode, a pool worker. Start picks the mode, raises the
 * pending count to two and opens the fetch. The callbacks settle the first count through
 * FetchFinished; the second is settled on the window's thread, by draining the end marker that Run
 * queues or by LoadDocument. Error paths must settle both as well, or "done" would not come.
 */
#include "upnp/manager/WebServiceRequest.h"

#include "common/SharedSaxErrorHandler.h"
#include "common/TraceLog.h"
#include "platform/com/Variant.h"
#include "platform/window/Messages.h"

WebServiceRequest::WebServiceRequest() = default;

WebServiceRequest::~WebServiceRequest()
{
    ProgressWindow::Destroy(window_);
    pipe_.Close();
}

// Must come before Start, as the factory protocol does it, because the queue and the load message
// both post to this window. Its messages are handled on the thread that calls this.
HRESULT WebServiceRequest::OpenWindow()
{
    return ProgressWindow::Create(this, &window_);
}

HRESULT WebServiceRequest::Start(ManagerCore& manager, const std::wstring& url, bool documentWanted, BOOL cachable,
                                 BOOL asynchronous, IUnknown* parsingInfo, IQuerySink* sink, ICancelToken* cancel)
{
    delivery_.SetSink(sink);
    cancel_ = cancel;
    documentMode_ = documentWanted;
    if (documentMode_) {
        HRESULT hr = CreateDomDocument(document_.ReleaseAndGetAddressOf());
        if (SUCCEEDED(hr))
            hr = document_->put_async(asynchronous ? VARIANT_TRUE : VARIANT_FALSE);
        if (FAILED(hr))
            return hr;
    } else {
        rules_ = WebServiceResultParsingInfo::From(parsingInfo);
        if (!rules_)
            return E_INVALIDARG;
        // rules_ is a plain pointer into this object, so the reference kept here is what keeps it
        // valid while the worker parses.
        parsingInfo_ = parsingInfo;
        rules_->Compile();
    }
    // One for the fetch, one for the end of delivery.
    delivery_.BeginPending();
    delivery_.BeginPending();

    ComPtr<ILocalResourceClient> fetcher;
    if (FAILED(FindFetcher(manager, fetcher.GetAddressOf())))
        return E_UNEXPECTED;
    // With nothing to fetch, Cancel takes the count from 2 to 0, which ends the request at once.
    if (!fetcher) {
        rules_ = nullptr;
        Cancel();
        return S_OK;
    }
    if (!documentMode_) {
        // This reference belongs to the job: Run releases it as its last step, and a failed Submit
        // gives it back here. Without it the request could be destroyed during the parse.
        AddRef();
        const HRESULT hr = SoapWorkerPool::Instance().Submit(this, nullptr);
        if (FAILED(hr)) {
            Release();
            return hr;
        }
    }
    // Document mode passes no pipe, and the body comes as the stream given to ResourceStreamReady.
    return fetcher->OpenResourceStream(url, documentMode_ ? nullptr : &pipe_, cachable, this, cancel);
}

// A failure at any step skips the remaining ones but still reaches the clean-up, so the end marker
// is always queued, after the items already delivered. The reader and handler go first because the
// handler refers to the rules and to this object. Release must stay last, since it may destroy the
// request.
void WebServiceRequest::Run()
{
    ComPtr<WebServiceResponseHandler> handler = MakeComObject<WebServiceResponseHandler>(*rules_, *this);
    ComPtr<ISAXXMLReader> reader;
    HRESULT hr = handler ? CreateSaxXmlReader(&reader) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = reader->putContentHandler(handler.Get());
    if (SUCCEEDED(hr))
        hr = reader->putErrorHandler(SharedSaxErrorHandler::Get());
    if (SUCCEEDED(hr))
        hr = reader->parse(Variant(static_cast<IUnknown*>(static_cast<IStream*>(&pipe_))));
    if (FAILED(hr))
        GetTraceLog().Error(hr, L"Web service: the answer did not parse to its end");
    reader = nullptr;
    handler = nullptr;
    // The rest of the body has no reader any more.
    pipe_.Close();
    rules_->Reset();
    delivery_.QueueEnd(window_);
    Release();
}

BOOL WebServiceRequest::IsCancelled()
{
    BOOL cancelled = FALSE;
    if (cancel_)
        cancel_->IsCancelled(&cancelled);
    return cancelled;
}

void WebServiceRequest::OnItem(std::unique_ptr<MediaObject> object)
{
    delivery_.Queue(window_, std::move(object));
}

HRESULT WebServiceRequest::ResourceStreamReady(IUnknown*, IStream* stream, const std::wstring&)
{
    if (documentMode_) {
        {
            // The stream is stored before the message is posted, so LoadDocument finds it; the
            // lock covers the hand-over between threads.
            CriticalSectionLock hold(streamLock_);
            response_ = stream;
        }
        PostMessageW(window_, WM_USER + LoadMessage, 0, 0);
    } else {
        pipe_.MarkEnd();
    }
    FetchFinished();
    return S_OK;
}

HRESULT WebServiceRequest::OnError(IUnknown*, HRESULT result)
{
    GetTraceLog().Error(result, L"Web service: fetch failed");
    // The load message is posted even without a stream: LoadDocument then skips the load but still
    // settles the delivery count. In list mode closing the pipe ends the parse, and Run queues the
    // end marker.
    if (documentMode_)
        PostMessageW(window_, WM_USER + LoadMessage, 0, 0);
    else
        pipe_.Close();
    FetchFinished();
    return S_OK;
}

void WebServiceRequest::FetchFinished()
{
    delivery_.EndPending();
}

void WebServiceRequest::OnMessage(UINT index, WPARAM, LPARAM)
{
    ComPtr<WebServiceRequest> self(this);
    if (index == DrainMessage)
        delivery_.Drain(window_);
    else
        LoadDocument();
}

void WebServiceRequest::LoadDocument()
{
    ComPtr<IStream> stream;
    {
        // The stream is moved out under the lock and loaded outside it, so a slow load does not
        // hold up the other thread.
        CriticalSectionLock hold(streamLock_);
        stream = std::move(response_);
    }
    if (stream && document_) {
        VARIANT_BOOL loaded = VARIANT_FALSE;
        document_->load(Variant(static_cast<IUnknown*>(stream.Get())), &loaded);
    }
    delivery_.EndPending();
}

HRESULT WebServiceRequest::Cancel()
{
    pipe_.Close();
    // A loop, because zero, one or two counts may be left; after "done" it does nothing.
    while (delivery_.PendingCount() > 0)
        delivery_.EndPending();
    return S_OK;
}
