#pragma once
// The in-process server's local resource operations: copy a file, move a file, open a
// file or a web resource as a stream. Each makes its action with the caller's cancel
// token (none: never cancelled), gives it the sink and the owner that the sink hears
// from, and queues it for the chain that runs it; nothing here waits. E_OUTOFMEMORY
// when the action cannot be made, E_POINTER without a sink.
#include "idl/CancelToken.h"
#include "idl/ResourceTransferSink.h"
#include "upnp/control/ActionQueue.h"

#include <string>

namespace LocalResourceOperations {

HRESULT Copy(ActionQueue& queue, IUnknown* owner, const std::wstring& sourcePath, const std::wstring& destinationPath,
             IResourceTransferSink* sink, ICancelToken* cancel);
HRESULT Move(ActionQueue& queue, IUnknown* owner, const std::wstring& sourcePath, const std::wstring& destinationPath,
             IResourceTransferSink* sink, ICancelToken* cancel);
// target: the stream to fill, or none to have one opened; useCache: whether a web
// resource may come from (and goes into) the image cache.
HRESULT OpenStream(ActionQueue& queue, IUnknown* owner, const std::wstring& path, IStream* target, ULONG useCache,
                   IResourceTransferSink* sink, ICancelToken* cancel);

}
