#pragma once
// The engine side of a page script: each ILumaroPage method calls the handler of the same
// name on the script's page object (the most derived page class's instance, "thispage"),
// and succeeds without doing anything when the script does not define it.
#include "Lumaro/ui/pages/ScriptHost.h"
#include "idl/LumaroPage.h"
#include "platform/com/ComObject.h"

#include <initializer_list>

class ScriptPage final : public ComObject<DispatchImpl<ILumaroPage, LumaroPageDispatch>>, public ScriptHost {
public:
    explicit ScriptPage(OsdEngine& engine) : ScriptHost(engine) {}
    ~ScriptPage() override;

    // The script's page object, or null.
    IDispatch* PageObject() const { return pageObject_.Get(); }
    // Hands the page's context to the script's "SetPage".
    HRESULT SetPage(IDispatch* context);

    HRESULT InitPage(VARIANT param1, VARIANT param2, ILumaroPropertyBag* pbag) override;
    HRESULT RestorePageState(ILumaroPropertyBag* pbag) override;
    HRESULT OnExit(ILumaroPropertyBag* pbag, VARIANT_BOOL fForward) override;
    HRESULT PostExit() override;
    HRESULT Unload() override;
    HRESULT Compact() override;
    HRESULT OnMessage(LONG vmsg, VARIANT_BOOL* pfHandled) override;
    HRESULT OnTimeElapsed(LONG nElapsed, VARIANT_BOOL* pfRefresh) override;
    HRESULT OnSelect(IDispatch* pcontrol, VARIANT_BOOL* pfHandled) override;
    HRESULT OnControlNotify(IDispatch* pcontrol, LONG nc, VARIANT param1, VARIANT param2, VARIANT* pout) override;
    HRESULT OnEvent(BSTR bstrEvent) override;
    HRESULT ShowTooltip(BSTR bstr) override;

protected:
    HRESULT ResolveScriptMethods() override;

private:
    enum Handler {
        kInitPage,
        kRestorePageState,
        kOnExit,
        kOnMessage,
        kOnTimeElapsed,
        kOnSelect,
        kOnControlNotify,
        kPostExit,
        kCompact,
        kUnload,
        kOnEvent,
        kShowTooltip,
        kHandlerCount
    };

    // Calls the member with the arguments in the script's order; S_OK without a call
    // when the member or the page object is missing.
    HRESULT Call(DISPID id, IDispatch* object, std::initializer_list<const VARIANT*> arguments,
                 VARIANT* result = nullptr);
    HRESULT CallHandler(Handler handler, std::initializer_list<const VARIANT*> arguments, VARIANT* result = nullptr);
    // A true answer of the handler sets *flag; a false one leaves it.
    HRESULT CallForFlag(Handler handler, const VARIANT& argument, VARIANT_BOOL* flag);

    ComPtr<IDispatch> pageObject_;
    DISPID setPageId_ = 0;
    DISPID getObjectId_ = 0;
    DISPID handlerIds_[kHandlerCount] = {};
};
