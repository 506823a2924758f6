#pragma once
// IDispatch with its argument and exception records, and the enumerator interfaces.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

using DISPID = LONG;
using MEMBERID = DISPID;
using LCID = DWORD;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// Arguments in reverse order: rgvarg[cArgs - 1] is the first. Named arguments come
// first in rgvarg, their DISPIDs in rgdispidNamedArgs.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Type information is not offered (GetTypeInfoCount answers 0); the type is only named.
struct ITypeInfo;

struct IDispatch : IUnknown {
    static constexpr GUID Iid = MakeGuid("00020400-0000-0000-C000-000000000046");

    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID locale, DISPID* dispIds) = 0;
    virtual HRESULT Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                           EXCEPINFO* exception, UINT* argumentError) = 0;
};

struct IEnumVARIANT : IUnknown {
    static constexpr GUID Iid = MakeGuid("00020404-0000-0000-C000-000000000046");

    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** clone) = 0;
};

struct IEnumUnknown : IUnknown {
    static constexpr GUID Iid = MakeGuid("00000100-0000-0000-C000-000000000046");

    virtual HRESULT Next(ULONG count, IUnknown** items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumUnknown** clone) = 0;
};

// Describes the members of a dispatch object, so that a script bridge knows which are
// methods and how many arguments a property get takes. GetMemberInfo answers the
// kinds of a DISPID as DISPATCH_* bits ORed together, and the parameter counts of its
// method or property get; DISP_E_MEMBERNOTFOUND for an unknown DISPID.
struct IDispatchMemberInfo : IUnknown {
    static constexpr GUID Iid = MakeGuid("76D9052B-E7EF-4243-9D2A-1097AE4D3675");

    virtual HRESULT GetMemberInfo(DISPID dispId, WORD* kinds, UINT* parameterCount, UINT* optionalCount) = 0;
};

// An object whose IDispatchMemberInfo is a face of its own (see DispatchImpl);
// ComObject's QueryInterface hands that face out.
class DispatchMemberInfoSource {
public:
    virtual IDispatchMemberInfo* MemberInfoFace() = 0;

protected:
    ~DispatchMemberInfoSource() = default;
};

inline constexpr IID IID_IDispatch = IDispatch::Iid;
inline constexpr IID IID_IEnumVARIANT = IEnumVARIANT::Iid;
inline constexpr IID IID_IEnumUnknown = IEnumUnknown::Iid;

using LPDISPATCH = IDispatch*;
