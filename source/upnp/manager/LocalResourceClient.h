#pragma once
// The in-process server's local resource service (slot usiLocalResource): copy, move
// and open as stream, queued for the device chain; the sink hears from this client.
#include "idl/LocalResourceClient.h"
#include "platform/com/ComObject.h"
#include "upnp/manager/LocalClientLink.h"

class LocalResourceClient final : public ComObject<ILocalResourceClient> {
public:
    LocalResourceClient(IMediaServerEntry* server, std::shared_ptr<InProcessDevice> device)
            : link_(server, std::move(device))
    {}

    HRESULT GetServer(IMediaServerEntry** server) override { return link_.GetServer(server); }
    HRESULT DetachServer() override { return link_.DetachServer(); }
    HRESULT IsOnThisMachine(BOOL* onThisMachine) override { return link_.IsOnThisMachine(onThisMachine); }

    HRESULT CopyResource(const std::wstring& sourcePath, const std::wstring& destinationPath,
                         IResourceTransferSink* sink, ICancelToken* cancel) override;
    HRESULT MoveResource(const std::wstring& sourcePath, const std::wstring& destinationPath,
                         IResourceTransferSink* sink, ICancelToken* cancel) override;
    HRESULT OpenResourceStream(const std::wstring& path, IStream* target, BOOL useCache, IResourceTransferSink* sink,
                               ICancelToken* cancel) override;

private:
    LocalClientLink link_;
};
