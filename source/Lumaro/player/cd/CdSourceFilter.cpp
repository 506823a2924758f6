/*
 * Ties the CD track stream to a pull source filter. Load opens the track and then sets the path
 * and the media type the filter offers, under the filter lock that GetCurFile also takes.
 */
#include "Lumaro/player/cd/CdSourceFilter.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "platform/com/TaskString.h"
#include "platform/dshow/core/Guids.h"
#include "platform/text/Utf.h"

// The base is built before stream_, so its constructor may keep this address but must not use the
// stream yet.
CdSourceFilter::CdSourceFilter() : WithInterfaces(nullptr, nullptr, &stream_, nullptr)
{}

CdSourceFilter::~CdSourceFilter()
{
    // Must happen here: stream_ is destroyed right after this body, before the base.
    StopReading();
}

HRESULT CdSourceFilter::Load(LPCWSTR fileName, const AM_MEDIA_TYPE*)
{
    if (fileName == nullptr)
        return E_POINTER;
    CriticalSectionLock hold(filterLock_);
    // Opened first, so a failure leaves the earlier path and type in place.
    if (!stream_.Open(WideToUtf8(fileName)))
        return E_FAIL;
    fileName_ = fileName;
    CMediaType type(MEDIATYPE_Stream);
    type.SetSubtype(MEDIASUBTYPE_WAVE);
    mediaType_ = type;
    return S_OK;
}

HRESULT CdSourceFilter::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE*)
{
    if (fileName == nullptr)
        return E_POINTER;
    CriticalSectionLock hold(filterLock_);
    *fileName = CopyTaskText(fileName_.c_str());
    return *fileName != nullptr ? S_OK : E_OUTOFMEMORY;
}

ComPtr<CdSourceFilter> CreateCdSourceFilter(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<CdSourceFilter>(outer, hr);
}

HRESULT CreateCdSourceForGraph(IBaseFilter** filter)
{
    HRESULT hr = S_OK;
    ComPtr<CdSourceFilter> created = CreateCdSourceFilter(nullptr, &hr);
    if (FAILED(hr))
        return hr;
    return created.CopyTo(IBaseFilter::Iid, reinterpret_cast<void**>(filter));
}
