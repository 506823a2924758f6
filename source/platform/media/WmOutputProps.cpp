#include "platform/media/WmOutputProps.h"

#include <cstring>
#include <vector>

HRESULT WmOutputProps::GetType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = type_.majortype;
    return S_OK;
}

HRESULT WmOutputProps::GetMediaType(WM_MEDIA_TYPE* type, DWORD* size)
{
    if (!size)
        return E_POINTER;
    const DWORD needed = sizeof(WM_MEDIA_TYPE) + type_.cbFormat;
    if (!type) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed) {
        *size = needed;
        return E_INVALIDARG;
    }
    *type = type_;
    type->pUnk = nullptr;
    type->pbFormat = type_.cbFormat ? reinterpret_cast<BYTE*>(type + 1) : nullptr;
    if (type_.cbFormat)
        std::memcpy(type->pbFormat, type_.pbFormat, type_.cbFormat);
    *size = needed;
    return S_OK;
}

HRESULT WmOutputProps::TypeOf(IWMMediaProps* props, CMediaType* type)
{
    if (!props || !type)
        return E_POINTER;
    DWORD size = 0;
    HRESULT hr = props->GetMediaType(nullptr, &size);
    if (FAILED(hr))
        return hr;
    if (size < sizeof(WM_MEDIA_TYPE))
        return E_UNEXPECTED;
    // Aligned for the record that starts the block.
    std::vector<WM_MEDIA_TYPE> block((size + sizeof(WM_MEDIA_TYPE) - 1) / sizeof(WM_MEDIA_TYPE));
    hr = props->GetMediaType(block.data(), &size);
    if (FAILED(hr))
        return hr;
    WM_MEDIA_TYPE copy = block.front();
    if (copy.cbFormat > size - sizeof(WM_MEDIA_TYPE))
        return E_UNEXPECTED;
    copy.pUnk = nullptr;
    *type = copy;
    return type->cbFormat == copy.cbFormat ? S_OK : E_OUTOFMEMORY;
}
