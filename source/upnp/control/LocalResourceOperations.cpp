/*
 * Turns copy, move and stream requests into queued action objects. The three entry points differ
 * only in the action type and in the fields their lambda fills. One template does the shared work:
 * it checks the sink, makes the action, fills it, binds sink and owner, and enqueues it. The
 * result covers these steps only, not the outcome of the operation.
 */
#include "upnp/control/LocalResourceOperations.h"

#include "upnp/control/ServiceActionPost.h"
#include "upnp/soap/LocalResourceActions.h"

namespace {

template <class Action, class Fill>
HRESULT QueueAction(ActionQueue& queue, IUnknown* owner, IResourceTransferSink* sink, ICancelToken* cancel, Fill fill)
{
    if (!sink)
        return E_POINTER;
    Action* made = new (std::nothrow) Action(nullptr, cancel);
    if (!made)
        return E_OUTOFMEMORY;
    made->AddHolder();
    // Gives up the creator's holder on every way out, success included, so the action outlives
    // this call only through holders taken elsewhere.
    HeldAction held{made};
    // The fields must be complete before Enqueue, after which the chain may run the action.
    fill(*made);
    const HRESULT hr = made->SetSink(owner, sink);
    return FAILED(hr) ? hr : queue.Enqueue(made);
}

} // namespace

namespace LocalResourceOperations {

HRESULT Copy(ActionQueue& queue, IUnknown* owner, const std::wstring& sourcePath, const std::wstring& destinationPath,
             IResourceTransferSink* sink, ICancelToken* cancel)
{
    return QueueAction<LocalCopyAction>(queue, owner, sink, cancel, [&](LocalCopyAction& copy) {
        copy.sourcePath = sourcePath;
        copy.destinationPath = destinationPath;
    });
}

HRESULT Move(ActionQueue& queue, IUnknown* owner, const std::wstring& sourcePath, const std::wstring& destinationPath,
             IResourceTransferSink* sink, ICancelToken* cancel)
{
    return QueueAction<LocalMoveAction>(queue, owner, sink, cancel, [&](LocalMoveAction& move) {
        move.sourcePath = sourcePath;
        move.destinationPath = destinationPath;
    });
}

HRESULT OpenStream(ActionQueue& queue, IUnknown* owner, const std::wstring& path, IStream* target, ULONG useCache,
                   IResourceTransferSink* sink, ICancelToken* cancel)
{
    return QueueAction<LocalStreamAction>(queue, owner, sink, cancel, [&](LocalStreamAction& open) {
        open.path = path;
        open.stream = target;
        open.useCache = useCache;
    });
}

}
