#pragma once
// The web-service request (the manager's GetWebServiceResult): fetches one URL through
// the local resource service of the manager's first server, optionally through the
// image cache, and then either
// - list mode: streams the body through a pipe into a SAX parse on the SOAP worker pool,
//   which turns it into media objects by the parsing info's rules while it arrives; the
//   objects reach the UI thread through the result queue and become the results, or
// - document mode: loads the whole body into a DOM document on the UI thread.
//
// "done" comes once, after both the fetch has completed and delivery has ended (the
// drained end marker in list mode, also after an early end of the parse; the load in
// document mode), whichever comes last: the pending count is raised once for each.
// Cancel gives up: everything pending is finished and the parse stops.
//
// Window messages: WM_USER drains the result queue, WM_USER + 1 loads the document; the
// request keeps itself alive while it handles one.
#include "idl/CancelToken.h"
#include "idl/QuerySink.h"
#include "idl/ResourceTransferSink.h"
#include "idl/ResultList.h"
#include "platform/com/ComObject.h"
#include "platform/xml/XmlDom.h"
#include "upnp/manager/DeliveredResultList.h"
#include "upnp/manager/ManagerCore.h"
#include "upnp/manager/ProgressWindow.h"
#include "upnp/soap/SoapPipeStream.h"
#include "upnp/soap/SoapWorkerPool.h"
#include "upnp/webservice/WebServiceResponseHandler.h"

#include <memory>
#include <string>

class WebServiceRequest final : public ComObject<DeliveredResultList<ISortedResultList>, IResourceTransferSink>,
                                public IProgressWindowSink,
                                private SoapJob,
                                private SoapPipeOwner,
                                public WebServiceItemSink {
public:
    static constexpr UINT DrainMessage = 0;
    static constexpr UINT LoadMessage = 1;

    WebServiceRequest();
    ~WebServiceRequest() override;

    // The window on the calling thread; E_FAIL without one.
    HRESULT OpenWindow();
    // List mode needs a parsing info (E_INVALIDARG before anything is fetched); document
    // mode fails with the DOM's error before anything is pending. E_UNEXPECTED without a
    // server; S_OK and "done" at once when the server has no local resource service.
    HRESULT Start(ManagerCore& manager, const std::wstring& url, bool documentWanted, BOOL cachable, BOOL asynchronous,
                  IUnknown* parsingInfo, IQuerySink* sink, ICancelToken* cancel);
    // Document mode: the document (no reference added).
    IXMLDOMDocument2* Document() const { return document_.Get(); }

    // The other reads are DeliveredResultList's.
    LONG GetTotalMatches() override { return delivery_.Count(); }
    HRESULT GetSortKey(LONG, LONG, BSTR*) override { return S_OK; }
    HRESULT Cancel() override;

    HRESULT OnError(IUnknown* owner, HRESULT result) override;
    HRESULT ResourceCopied(IUnknown*) override { return S_OK; }
    HRESULT ResourceMoved(IUnknown*) override { return S_OK; }
    HRESULT ResourceStreamReady(IUnknown* owner, IStream* stream, const std::wstring& mimeType) override;

    void OnMessage(UINT index, WPARAM, LPARAM) override;
    void OnTimer(UINT_PTR) override {}

    // The parse's items, on the parsing thread, into the result queue.
    void OnItem(std::unique_ptr<MediaObject> object) override;

private:
    // The parse job, on a SOAP worker.
    void Run() override;
    BOOL IsCancelled() override;
    void LoadDocument();
    void FetchFinished();

    HWND window_ = nullptr;
    ComPtr<ICancelToken> cancel_;
    ComPtr<IUnknown> parsingInfo_;
    WebServiceResultParsingInfo* rules_ = nullptr;
    bool documentMode_ = false;
    ComPtr<IXMLDOMDocument2> document_;
    CriticalSection streamLock_;
    ComPtr<IStream> response_;
    SoapPipeStream pipe_{this};
};

// The factory protocol's window step.
inline HRESULT CreateWindowFor(WebServiceRequest& request)
{
    return request.OpenWindow();
}
