/*
 * Gives a page's script access to its own page: a call by name goes through
 * LumaroPageContextDispatch to the virtual method of ILumaroPageContext. Controls, tabs and radio
 * buttons are addressed by text, and controls also by index.
 */
#pragma once
// A page as its own script sees it, the script's global "page" (type library LumaroUIExt):
// its controls, its focus, tab and radio groups, the loading indicator and starting a
// program.
#include "idl/LumaroUIControls.h"
#include "platform/com/DispatchTable.h"

struct ILumaroPageContext : IDispatch {
    static constexpr GUID Iid = MakeGuid("2D6B1C84-7E35-4F0A-9B62-58E1A4C3D907");

    virtual HRESULT GetCurPage(BSTR* pbstrId) = 0;
    virtual HRESULT GetControl(BSTR bstrId, ILumaroControl** ppcontrol) = 0;
    virtual HRESULT GetControlCount(LONG* pc) = 0;
    // Together with GetControlCount this lets a script walk the controls without knowing their
    // ids. The caller owns the reference it gets and must release it.
    virtual HRESULT GetControlItem(LONG iitem, ILumaroControl** ppcontrol) = 0;
    virtual HRESULT SetFocus(BSTR bstrId) = 0;
    virtual HRESULT GetFocus(BSTR* pbstrId) = 0;
    // All three arguments are BSTR, so the compiler won't notice a swapped order: the tab being
    // left, the tab being entered, then the new focus.
    virtual HRESULT SwitchTabs(BSTR bstrTabIdFrom, BSTR bstrTabIdTo, BSTR bstrIdFocusNew) = 0;
    virtual HRESULT CheckRadioButton(BSTR bstrButtons, BSTR bstrButtonCheck) = 0;
    virtual HRESULT GetCheckedRadioButton(BSTR bstrButtons, BSTR* pbstrButtonCheck) = 0;
    virtual HRESULT exec(BSTR bstr, BSTR bstrParam, LONG dwMillisecondsWait) = 0;
    virtual HRESULT ShowProgress(VARIANT_BOOL f) = 0;
    virtual HRESULT OnProgress() = 0;
};

// Ids 1 to 12 follow the declaration order; append new members with 13 onwards.
inline constexpr DispatchEntry LumaroPageContextDispatch[] = {
    DispatchMethod<&ILumaroPageContext::GetCurPage>(L"GetCurPage", 1),
    DispatchMethod<&ILumaroPageContext::GetControl>(L"GetControl", 2),
    DispatchMethod<&ILumaroPageContext::GetControlCount>(L"GetControlCount", 3),
    DispatchMethod<&ILumaroPageContext::GetControlItem>(L"GetControlItem", 4),
    DispatchMethod<&ILumaroPageContext::SetFocus>(L"SetFocus", 5),
    DispatchMethod<&ILumaroPageContext::GetFocus>(L"GetFocus", 6),
    DispatchMethod<&ILumaroPageContext::SwitchTabs>(L"SwitchTabs", 7),
    DispatchMethod<&ILumaroPageContext::CheckRadioButton>(L"CheckRadioButton", 8),
    DispatchMethod<&ILumaroPageContext::GetCheckedRadioButton>(L"GetCheckedRadioButton", 9),
    DispatchMethod<&ILumaroPageContext::exec>(L"exec", 10),
    DispatchMethod<&ILumaroPageContext::ShowProgress>(L"ShowProgress", 11),
    DispatchMethod<&ILumaroPageContext::OnProgress>(L"OnProgress", 12),
};
