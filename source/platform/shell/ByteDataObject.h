#pragma once
// A read-only data object whose formats each come as bytes in global memory
// (TYMED_HGLOBAL, the content aspect): every GetData hands out a copy, a text ended with
// a NUL (a CF_DIB as it is). The other members answer E_NOTIMPL. A derived object says
// which formats it offers and gives their bytes.
#include "platform/com/ComObject.h"
#include "platform/shell/DataObject.h"

#include <string>

class ByteDataObject : public ComObject<IDataObject> {
public:
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

protected:
    // Whether the object has the format, without reading its bytes.
    virtual bool Offers(CLIPFORMAT format) = 0;
    // The bytes of an offered format; null when they cannot be had.
    virtual const std::string* Bytes(CLIPFORMAT format) = 0;
};
