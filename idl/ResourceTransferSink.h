#pragma once
// Where the local resource actions (copy, move, open as stream) report. Every call
// names the owner the action was queued for first; exactly one call per action.
#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"

#include <string>

struct IResourceTransferSink : IUnknown {
    static constexpr GUID Iid = MakeGuid("887DA6D0-E339-4797-97E8-B57CBC3ADF94");

    virtual HRESULT OnError(IUnknown* owner, HRESULT result) = 0;
    virtual HRESULT ResourceCopied(IUnknown* owner) = 0;
    virtual HRESULT ResourceMoved(IUnknown* owner) = 0;
    // The stream that was opened or filled, and the text its body produced (the
    // content type of a fetched resource).
    virtual HRESULT ResourceStreamReady(IUnknown* owner, IStream* stream, const std::wstring& text) = 0;
};
