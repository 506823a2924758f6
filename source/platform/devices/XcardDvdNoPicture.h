#pragma once
// The video side of the Xcard's DVD control: the card shows the picture on its own
// output, so nothing of it can be read back. Every IBasicVideo2 operation answers
// E_NOTIMPL and GetCurrentImage E_FAIL, so a picture capture writes no file. The
// IDispatch operations are left to the object that lists it among its interfaces.
#include "platform/dshow/core/VideoInterfaces.h"

class XcardDvdNoPicture : public IBasicVideo2 {
public:
    HRESULT get_AvgTimePerFrame(REFTIME*) override { return E_NOTIMPL; }
    HRESULT get_BitRate(LONG*) override { return E_NOTIMPL; }
    HRESULT get_BitErrorRate(LONG*) override { return E_NOTIMPL; }
    HRESULT get_VideoWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT get_VideoHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceLeft(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceLeft(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceWidth(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceTop(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceTop(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceHeight(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationLeft(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationLeft(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationWidth(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationTop(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationTop(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationHeight(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT SetSourcePosition(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetSourcePosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSourcePosition() override { return E_NOTIMPL; }
    HRESULT SetDestinationPosition(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetDestinationPosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT SetDefaultDestinationPosition() override { return E_NOTIMPL; }
    HRESULT GetVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetVideoPaletteEntries(LONG, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetCurrentImage(LONG*, LONG*) override { return E_FAIL; }
    HRESULT IsUsingDefaultSource() override { return E_NOTIMPL; }
    HRESULT IsUsingDefaultDestination() override { return E_NOTIMPL; }
    HRESULT GetPreferredAspectRatio(LONG*, LONG*) override { return E_NOTIMPL; }

protected:
    ~XcardDvdNoPicture() = default;
};
