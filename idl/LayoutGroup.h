#pragma once
// The faces of a layout group: the private ILayoutGroup (also asked by the cascade effect,
// which hands in an ICascadeItemSource making one effect copy per element), and the
// script-visible ILumaroGroup of type library LumaroUIExt, ILumaroControl's members and
// the group's own.
#include "idl/Cascade.h"
#include "idl/ControlInterfaces.h"
#include "idl/Effect.h"
#include "idl/LumaroUIControls.h"
#include "platform/com/DispatchTable.h"

struct ILayoutGroup : IUnknown {
    static constexpr GUID Iid = MakeGuid("CB979170-1847-47E8-915B-47B9D5ECC2FB");

    // Copies the source's effect onto the group's elements, one after another.
    virtual HRESULT Cascade(LONG duration, ICascadeItemSource* source, LONG forward, LONG groupLast, LONG kind) = 0;
    virtual HRESULT Layout(LONG width, LONG height, LONG x, LONG y) = 0;
    // The id of the focused control, through the focused child groups.
    virtual HRESULT GetFocusedId(BSTR* id) = 0;
    // The group object itself; answers S_FALSE.
    virtual HRESULT GetGroupObject(void** group) = 0;
};

struct ILumaroGroup : ILumaroControl {
    static constexpr GUID Iid = MakeGuid("8A52E9E3-2CAB-4B78-A609-B00FE5AFB31C");
    using Base = ILumaroControl;

    virtual HRESULT Collapse(VARIANT_BOOL f, VARIANT_BOOL fNoEffect) = 0;
    // Fixes an overlay group's rectangle; E_INVALIDARG for any other group.
    virtual HRESULT SetPosSize(LONG x, LONG y, LONG w, LONG h) = 0;
};

inline constexpr DispatchEntry LumaroGroupOwnDispatch[] = {
    DispatchMethod<&ILumaroGroup::Collapse>(L"Collapse", 109),
    DispatchMethod<&ILumaroGroup::SetPosSize>(L"SetPosSize", 110),
};

inline constexpr auto LumaroGroupDispatch = JoinDispatchTables(LumaroControlDispatch, LumaroGroupOwnDispatch);
