#pragma once
// A page's script as the engine calls it (type library LumaroUIExt): each method runs
// the handler of the same name when the page's script defines it, and succeeds without
// doing anything when it does not.
#include "idl/LumaroPropertyBag.h"
#include "platform/com/DispatchTable.h"

struct ILumaroPage : IDispatch {
    static constexpr GUID Iid = MakeGuid("5E3F8C1A-2B7D-4E90-9A61-3C4D5E6F7A81");

    virtual HRESULT InitPage(VARIANT param1, VARIANT param2, ILumaroPropertyBag* pbag) = 0;
    virtual HRESULT RestorePageState(ILumaroPropertyBag* pbag) = 0;
    virtual HRESULT OnExit(ILumaroPropertyBag* pbag, VARIANT_BOOL fForward) = 0;
    virtual HRESULT PostExit() = 0;
    virtual HRESULT Unload() = 0;
    virtual HRESULT Compact() = 0;
    // A true answer sets *pfHandled; a false one leaves it.
    virtual HRESULT OnMessage(LONG vmsg, VARIANT_BOOL* pfHandled) = 0;
    // A true answer sets *pfRefresh; a false one leaves it.
    virtual HRESULT OnTimeElapsed(LONG nElapsed, VARIANT_BOOL* pfRefresh) = 0;
    virtual HRESULT OnSelect(IDispatch* pcontrol, VARIANT_BOOL* pfHandled) = 0;
    virtual HRESULT OnControlNotify(IDispatch* pcontrol, LONG nc, VARIANT param1, VARIANT param2, VARIANT* pout) = 0;
    virtual HRESULT OnEvent(BSTR bstrEvent) = 0;
    virtual HRESULT ShowTooltip(BSTR bstr) = 0;
};

inline constexpr DispatchEntry LumaroPageDispatch[] = {
    DispatchMethod<&ILumaroPage::InitPage>(L"InitPage", 1),
    DispatchMethod<&ILumaroPage::RestorePageState>(L"RestorePageState", 2),
    DispatchMethod<&ILumaroPage::OnExit>(L"OnExit", 3),
    DispatchMethod<&ILumaroPage::PostExit>(L"PostExit", 4),
    DispatchMethod<&ILumaroPage::Unload>(L"Unload", 5),
    DispatchMethod<&ILumaroPage::Compact>(L"Compact", 6),
    DispatchMethod<&ILumaroPage::OnMessage>(L"OnMessage", 7),
    DispatchMethod<&ILumaroPage::OnTimeElapsed>(L"OnTimeElapsed", 8),
    DispatchMethod<&ILumaroPage::OnSelect>(L"OnSelect", 9),
    DispatchMethod<&ILumaroPage::OnControlNotify>(L"OnControlNotify", 10),
    DispatchMethod<&ILumaroPage::OnEvent>(L"OnEvent", 11),
    DispatchMethod<&ILumaroPage::ShowTooltip>(L"ShowTooltip", 12),
};
