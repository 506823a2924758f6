#pragma once
// The in-process server's local resource service (slot usiLocalResource of its entry):
// copy or move a file, or open a file or an http resource as a stream. Each operation
// queues its action and returns; the outcome reaches the sink once, on the server's
// chain thread, with this client as the owner. The cancel token may be null.
#include "idl/CancelToken.h"
#include "idl/ResourceTransferSink.h"
#include "idl/UpnpServiceClient.h"

#include <string>

struct ILocalResourceClient : IUpnpServiceClient {
    static constexpr GUID Iid = MakeGuid("68114AEA-0978-4EA0-B22C-5DEFAA5F51CC");
    using Base = IUpnpServiceClient;

    virtual HRESULT CopyResource(const std::wstring& sourcePath, const std::wstring& destinationPath,
                                 IResourceTransferSink* sink, ICancelToken* cancel) = 0;
    virtual HRESULT MoveResource(const std::wstring& sourcePath, const std::wstring& destinationPath,
                                 IResourceTransferSink* sink, ICancelToken* cancel) = 0;
    // target: the stream to fill, or null to have one opened; useCache: whether an http
    // resource may come from (and goes into) the image cache.
    virtual HRESULT OpenResourceStream(const std::wstring& path, IStream* target, BOOL useCache,
                                       IResourceTransferSink* sink, ICancelToken* cancel) = 0;
};
