#pragma once
// The local resource actions (service usiLocalResource, never written as SOAP): copy a
// file, move a file, open a file or an http resource as a stream, on a worker of the
// in-process server, cancellable through the requester's cancel token. In the server
// role they do nothing. Their outcome goes to an IResourceTransferSink: the success
// call of the action's kind, or OnError.
#include "common/http/HttpCallbacks.h"
#include "idl/CancelToken.h"
#include "idl/ResourceTransferSink.h"
#include "upnp/soap/CdsResultAction.h"
#include "upnp/soap/UpnpAction.h"

#include <string>

class LocalResourceAction : public UpnpAction {
public:
    LocalResourceAction(UpnpResponder* responder, UpnpActionId id, ICancelToken* cancel)
            : UpnpAction(responder, id, usiLocalResource, false),
              cancelProbe(cancel)
    {}

    BOOL IsCancelled() override { return cancelProbe.IsCancelled(); }
    // The actions work on the file system and need no service.
    HRESULT AttachService(IUnknown*) override { return S_OK; }
    // Keeps the owner and the sink's IResourceTransferSink.
    HRESULT SetSink(IUnknown* owner, IUnknown* sink) override;
    // OnError with the code's ContentDirectory result (E_FAIL without a row).
    void Fail(int upnpCode) override;
    // After Invoke in the in-process role: the success call, or OnError with the body's
    // failure as it is (the system's error, or 0x800704D3 for a cancel).
    void Complete(HRESULT bodyResult);

    CdsCancelProbe cancelProbe;

protected:
    ComPtr<IResourceTransferSink> sink_;
};

// Copy (uaiLocalCopy) and move (uaiLocalMove): a failure is the system's error as an
// HRESULT; a cancel ends with HRESULT_FROM_WIN32(ERROR_REQUEST_ABORTED), no partial
// destination and the source as it was.
class LocalTransferAction : public LocalResourceAction {
public:
    using LocalResourceAction::LocalResourceAction;

    std::wstring sourcePath;
    std::wstring destinationPath;

protected:
    DWORD Progress();
};

class LocalCopyAction final : public LocalTransferAction {
public:
    explicit LocalCopyAction(UpnpResponder* responder, ICancelToken* cancel = nullptr)
            : LocalTransferAction(responder, uaiLocalCopy, cancel)
    {}
    HRESULT Invoke() override;
    // ResourceCopied.
    void Deliver() override;
};

class LocalMoveAction final : public LocalTransferAction {
public:
    explicit LocalMoveAction(UpnpResponder* responder, ICancelToken* cancel = nullptr)
            : LocalTransferAction(responder, uaiLocalMove, cancel)
    {}
    HRESULT Invoke() override;
    // ResourceMoved.
    void Deliver() override;
};

// Opens path as a stream. A local file is opened read-only; an "http:" or "https:" URL
// (any case) is downloaded, from the image cache when useCache is set and it has the
// URL, and a complete download is stored there. With a stream given, the content is
// copied into it in blocks of 1024 bytes; otherwise stream gets the content at its
// start. A failed write ends the copy with its failure, and then nothing is cached.
class LocalStreamAction final : public LocalResourceAction {
public:
    explicit LocalStreamAction(UpnpResponder* responder, ICancelToken* cancel = nullptr)
            : LocalResourceAction(responder, uaiLocalStream, cancel)
    {}
    HRESULT Invoke() override;
    // ResourceStreamReady with the stream and the content type.
    void Deliver() override;

    std::wstring path;
    ComPtr<IStream> stream;
    // Set by a download.
    std::wstring contentType;
    ULONG useCache = 0;

private:
    // The HTTP client's cancel test: the action's IsCancelled.
    class DownloadCallback final : public CancelCheck {
    public:
        explicit DownloadCallback(LocalStreamAction& action) : action_(action) {}
        BOOL ShouldStop() override { return action_.IsCancelled(); }

    private:
        LocalStreamAction& action_;
    };

    HRESULT OpenIntoMember();
    HRESULT CopyIntoGivenStream();
    // The body also goes to dataSink, chunk by chunk, when one is given.
    HRESULT Download(IStream** downloaded, ISequentialStream* dataSink = nullptr);
    HRESULT FindCached(IStream** cached);
    void StoreInCache(IStream* content);

    DownloadCallback downloadCallback_{*this};
};
