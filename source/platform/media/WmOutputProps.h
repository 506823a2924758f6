#pragma once
// One output format of the Windows Media reader as IWMOutputMediaProps: a copy of the
// media type, handed out as one block of the record and its format.
#include "platform/dshow/core/MediaType.h"
#include "platform/media/WmReaderInterfaces.h"

class WmOutputProps : public ComObject<IWMOutputMediaProps> {
public:
    explicit WmOutputProps(const AM_MEDIA_TYPE& type) : type_(type) {}

    HRESULT GetType(GUID* type) override;
    HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override;

    // The media type of any IWMMediaProps (E_OUTOFMEMORY, or the props' failure).
    static HRESULT TypeOf(IWMMediaProps* props, CMediaType* type);

private:
    const CMediaType type_;
};
