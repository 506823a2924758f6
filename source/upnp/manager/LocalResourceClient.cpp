/*
 * Passes copy, move and open-as-stream requests to LocalResourceOperations, each inside
 * link_.WithQueue, which supplies the action queue and whose result is returned.
 */
#include "upnp/manager/LocalResourceClient.h"

#include "upnp/control/LocalResourceOperations.h"

HRESULT LocalResourceClient::CopyResource(const std::wstring& sourcePath, const std::wstring& destinationPath,
                                          IResourceTransferSink* sink, ICancelToken* cancel)
{
    // The lambda captures the parameters by reference, so it is valid only while this call runs.
    return link_.WithQueue([&](ActionQueue& queue) {
        return LocalResourceOperations::Copy(queue, Identity(), sourcePath, destinationPath, sink, cancel);
    });
}

HRESULT LocalResourceClient::MoveResource(const std::wstring& sourcePath, const std::wstring& destinationPath,
                                          IResourceTransferSink* sink, ICancelToken* cancel)
{
    return link_.WithQueue([&](ActionQueue& queue) {
        return LocalResourceOperations::Move(queue, Identity(), sourcePath, destinationPath, sink, cancel);
    });
}

HRESULT LocalResourceClient::OpenResourceStream(const std::wstring& path, IStream* target, BOOL useCache,
                                                IResourceTransferSink* sink, ICancelToken* cancel)
{
    return link_.WithQueue([&](ActionQueue& queue) {
        // Folds the BOOL to exactly 0 or 1: a caller's -1 arrives as 1.
        return LocalResourceOperations::OpenStream(queue, Identity(), path, target, useCache ? 1 : 0, sink, cancel);
    });
}
