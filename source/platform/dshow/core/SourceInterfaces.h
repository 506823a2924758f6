#pragma once
// What source filters add to IBaseFilter: a file to load, open progress and stream
// selection, with their Windows identifiers and slot orders.
#include "platform/com/Dispatch.h"
#include "platform/dshow/core/Types.h"

struct IFileSourceFilter : IUnknown {
    static constexpr GUID Iid = MakeGuid("56A868A6-0AD4-11CE-B03A-0020AF0BA770");
    virtual HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) = 0;
    // The name in task memory; the type (when asked for) is the caller's to free.
    virtual HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) = 0;
};

struct IAMOpenProgress : IUnknown {
    static constexpr GUID Iid = MakeGuid("8E1C39A1-DE53-11CF-AA63-0080C744528D");
    virtual HRESULT QueryProgress(LONGLONG* total, LONGLONG* current) = 0;
    virtual HRESULT AbortOperation() = 0;
};

enum : DWORD {
    AMSTREAMSELECTINFO_ENABLED = 0x01,
    AMSTREAMSELECTINFO_EXCLUSIVE = 0x02,
};

enum : DWORD {
    AMSTREAMSELECTENABLE_ENABLE = 0x01,
    AMSTREAMSELECTENABLE_ENABLEALL = 0x02,
};

struct IAMStreamSelect : IUnknown {
    static constexpr GUID Iid = MakeGuid("C1960960-17F5-11D1-ABE1-00A0C905F375");
    virtual HRESULT Count(DWORD* streams) = 0;
    // Each out value is optional; the type (DeleteMediaType) and name (CoTaskMemFree)
    // are the caller's.
    virtual HRESULT Info(LONG index, AM_MEDIA_TYPE** type, DWORD* flags, LCID* locale, DWORD* group, wchar_t** name,
                         IUnknown** object, IUnknown** unknown) = 0;
    virtual HRESULT Enable(LONG index, DWORD flags) = 0;
};
