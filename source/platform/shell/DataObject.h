#pragma once
// Data handed from one object to another in a named format (a drag and drop, the
// desktop's AutoPlay), and the target a drop is made on. Formats are registered by
// name as window messages are, one number per name for all of the user's processes.
#include "platform/com/Unknown.h"
#include "platform/kernel/GlobalMemory.h"

using CLIPFORMAT = WORD;

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_HGLOBAL = 1;

// GetData's answer for a format, aspect or medium the object does not give.
constexpr HRESULT DV_E_FORMATETC = MakeHResult(0x80040064);

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;

struct FORMATETC {
    CLIPFORMAT cfFormat;
    void* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

// The data: with TYMED_HGLOBAL a block of global memory. ReleaseStgMedium frees it,
// or releases pUnkForRelease when the giver keeps the memory.
struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal;
    IUnknown* pUnkForRelease;
};

struct POINTL {
    LONG x;
    LONG y;
};

struct IEnumFORMATETC;
struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
    static constexpr GUID Iid = MakeGuid("0000010E-0000-0000-C000-000000000046");

    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** advises) = 0;
};

struct IDropTarget : IUnknown {
    static constexpr GUID Iid = MakeGuid("00000122-0000-0000-C000-000000000046");

    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
};

// The format's number (0xC000 and up); 0 with the last error set when it cannot be had.
UINT RegisterClipboardFormatW(const wchar_t* name);
// Frees the medium's data as its tymed and pUnkForRelease say.
void ReleaseStgMedium(STGMEDIUM* medium);
