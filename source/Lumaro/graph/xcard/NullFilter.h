#pragma once
// The in-place pass-through on the Xcard audio path that ties the picture stream to
// the audio stream: a flush (a seek) restarts the linked picture source's clock, and
// the end of the audio flushes the picture branch and ends it as well. Its pins are
// "In" and "Out", the names the graph finds them by.
#include "Lumaro/graph/xcard/PictureSource.h"
#include "platform/dshow/core/TransformFilter.h"

class NullFilter : public CTransInPlaceFilter {
public:
    NullFilter();

    // The picture source pin to follow (may be null).
    void LinkPicturePin(PictureSourcePin* pin);

    // Every type is accepted.
    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    // The data pass unchanged.
    HRESULT Transform(IMediaSample*) override { return S_OK; }

private:
    // Guards the link alone: the end of the stream reads it on the streaming thread, which
    // holds the receive lock, and Stop takes the filter's lock before the receive lock.
    CriticalSection pinLock_;
    ComPtr<PictureSourcePin> picturePin_;
};

// Null without an HRESULT pointer; E_OUTOFMEMORY, CLASS_E_NOAGGREGATION with an outer
// object.
ComPtr<NullFilter> CreateNullFilter(IUnknown* outer, HRESULT* hr);
