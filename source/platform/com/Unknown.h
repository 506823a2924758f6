#pragma once
// IUnknown and the conventions every interface follows.
//
// An interface is an abstract struct with pure virtual methods in the Windows order,
// no data and no virtual destructor (a virtual destructor would take vtable slots and
// shift every method after it). It carries its identifier as `static constexpr GUID Iid`.
// An interface derived from another interface than IUnknown or IDispatch names its
// parent as `using Base = Parent;` so that implementations answer for the parent too.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

struct IUnknown {
    static constexpr GUID Iid = MakeGuid("00000000-0000-0000-C000-000000000046");

    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// Our __uuidof.
template <class T>
constexpr const IID& IidOf()
{
    return T::Iid;
}

inline constexpr IID IID_IUnknown = IUnknown::Iid;

using LPUNKNOWN = IUnknown*;
