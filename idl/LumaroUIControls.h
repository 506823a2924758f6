#pragma once
// The controls' type library, LumaroUIControls: the dual interface every page control
// answers to scripts, and the direction values of focus movement.
#include "platform/com/DispatchTable.h"

// Directions of focus movement and of a control's move input.
enum MoveDir : int {
    mdirNil = 0,
    mdirUp = 1,
    mdirDown = 2,
    mdirLeft = 3,
    mdirRight = 4,
};

// A page control as scripts see it; every member is answered by the control's site.
struct ILumaroControl : IDispatch {
    static constexpr GUID Iid = MakeGuid("4724932A-A84C-4BDD-85F2-4842EC6D7F6E");

    virtual HRESULT put_visible(VARIANT_BOOL visible) = 0;
    virtual HRESULT get_visible(VARIANT_BOOL* pfVisible) = 0;
    virtual HRESULT put_disabled(VARIANT_BOOL disabled) = 0;
    virtual HRESULT get_disabled(VARIANT_BOOL* pfDisabled) = 0;
    virtual HRESULT get_id(BSTR* pbstrId) = 0;
    virtual HRESULT get_type(BSTR* pbstrType) = 0;
    virtual HRESULT get_width(LONG* pw) = 0;
    virtual HRESULT get_height(LONG* ph) = 0;
    virtual HRESULT put_width(LONG width) = 0;
    virtual HRESULT put_height(LONG height) = 0;
    virtual HRESULT get_x(LONG* px) = 0;
    virtual HRESULT get_y(LONG* py) = 0;
    virtual HRESULT put_x(LONG x) = 0;
    virtual HRESULT put_y(LONG y) = 0;
    virtual HRESULT SetOverlayEffectState(VARIANT_BOOL fOn) = 0;
};

// The members of ILumaroControl; a control's own interface starts its table with these.
inline constexpr DispatchEntry LumaroControlDispatch[] = {
    DispatchPropertyPut<&ILumaroControl::put_visible>(L"visible", 100),
    DispatchPropertyGet<&ILumaroControl::get_visible>(L"visible", 100),
    DispatchPropertyPut<&ILumaroControl::put_disabled>(L"disabled", 101),
    DispatchPropertyGet<&ILumaroControl::get_disabled>(L"disabled", 101),
    DispatchPropertyGet<&ILumaroControl::get_id>(L"id", 102),
    DispatchPropertyGet<&ILumaroControl::get_type>(L"type", 103),
    DispatchPropertyGet<&ILumaroControl::get_width>(L"width", 104),
    DispatchPropertyGet<&ILumaroControl::get_height>(L"height", 105),
    DispatchPropertyPut<&ILumaroControl::put_width>(L"width", 104),
    DispatchPropertyPut<&ILumaroControl::put_height>(L"height", 105),
    DispatchPropertyGet<&ILumaroControl::get_x>(L"x", 106),
    DispatchPropertyGet<&ILumaroControl::get_y>(L"y", 107),
    DispatchPropertyPut<&ILumaroControl::put_x>(L"x", 106),
    DispatchPropertyPut<&ILumaroControl::put_y>(L"y", 107),
    DispatchMethod<&ILumaroControl::SetOverlayEffectState>(L"SetOverlayEffectState", 108),
};
