/*
 * Answers a request in two steps: QueryGetData tests the aspect, the medium and, through Offers,
 * the format; GetData then copies what Bytes returns into a new global block.
 */
#include "platform/shell/ByteDataObject.h"

#include "platform/kernel/GlobalMemory.h"
#include "platform/window/ClipboardFormats.h"

HRESULT ByteDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_POINTER;
    if (QueryGetData(format) != S_OK)
        return DV_E_FORMATETC;
    const std::string* bytes = Bytes(format->cfFormat);
    if (!bytes)
        return DV_E_FORMATETC;
    // The copy belongs to the caller: with pUnkForRelease null, ReleaseStgMedium frees the block
    // itself.
    const HGLOBAL block = GlobalAllocCopy(bytes->data(), bytes->size(), format->cfFormat == CF_DIB ? 0 : 1);
    if (!block)
        return E_OUTOFMEMORY;
    *medium = STGMEDIUM{TYMED_HGLOBAL, block, nullptr};
    return S_OK;
}

HRESULT ByteDataObject::QueryGetData(FORMATETC* format)
{
    if (!format)
        return E_POINTER;
    const bool offered = format->dwAspect == DVASPECT_CONTENT && (format->tymed & TYMED_HGLOBAL) != 0
        && format->cfFormat != 0 && Offers(format->cfFormat);
    return offered ? S_OK : DV_E_FORMATETC;
}
