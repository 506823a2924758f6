/*
 * Passes page events to handlers on a script object. Once the engine runs, ResolveScriptMethods
 * asks the script's global object for the page object and caches the id of each handler on it. An
 * interface method then wraps its arguments in variants and goes through CallHandler, or through
 * CallForFlag where the answer is a yes or no; both end in Call, which reverses the argument order
 * and invokes the member. A missing handler has id 0, for which Call answers S_OK.
 */
#include "Lumaro/ui/pages/ScriptPage.h"

#include "platform/com/Variant.h"

#include <vector>

namespace {

// Indexed by ScriptPage::Handler, so the order must match that enum entry for entry; a name out of
// place would send one event to another's handler.
constexpr const wchar_t* kHandlerNames[] = {L"InitPage",      L"RestorePageState", L"OnExit",          L"OnMessage",
                                            L"OnTimeElapsed", L"OnSelect",         L"OnControlNotify", L"PostExit",
                                            L"Compact",       L"Unload",           L"OnEvent",         L"ShowTooltip"};

Variant ObjectArgument(IDispatch* object)
{
    Variant value;
    value.vt = VT_DISPATCH;
    value.pdispVal = object;
    // The variant needs a reference of its own, because clearing it releases one. A null object
    // still goes as VT_DISPATCH.
    if (object)
        object->AddRef();
    return value;
}

// A handler's answer as the script's own truth: a text is true when it is not empty,
// anything else as it converts to a boolean.
bool IsTrueAnswer(const VARIANT& answer)
{
    // Tested before any conversion, because VariantChangeType would read the text "False" as false
    // and fail on "abc"; here both are true.
    if (answer.vt == VT_BSTR)
        return answer.bstrVal && *answer.bstrVal;
    Variant converted;
    return SUCCEEDED(VariantChangeType(&converted, &answer, 0, VT_BOOL)) && converted.boolVal != VARIANT_FALSE;
}

} // namespace

ScriptPage::~ScriptPage()
{
    pageObject_ = nullptr;
}

HRESULT ScriptPage::ResolveScriptMethods()
{
    IDispatch* global = ScriptDispatch();
    setPageId_ = LookUp(global, L"SetPage");
    getObjectId_ = LookUp(global, L"GetObject");
    // Cleared first, so that without a usable answer from GetObject the look-ups below run on
    // null, every handler id becomes 0 and the handlers do nothing.
    pageObject_ = nullptr;
    if (getObjectId_ != 0) {
        Variant result;
        if (SUCCEEDED(Call(getObjectId_, global, {}, &result)) && result.vt == VT_DISPATCH)
            pageObject_ = result.pdispVal;
    }
    for (int handler = 0; handler < kHandlerCount; ++handler)
        handlerIds_[handler] = LookUp(pageObject_.Get(), kHandlerNames[handler]);
    return S_OK;
}

HRESULT ScriptPage::Call(DISPID id, IDispatch* object, std::initializer_list<const VARIANT*> arguments, VARIANT* result)
{
    if (id == 0 || !object)
        return S_OK;
    // DISPPARAMS takes the arguments last first; one that cannot be copied goes as
    // VT_ERROR with the copy's result.
    std::vector<Variant> reversed(arguments.size());
    std::size_t at = arguments.size();
    for (const VARIANT* argument : arguments) {
        // Filled from the back: for InitPage's param1, param2 and bag, at starts at 3, so they
        // land in slots 2, 1 and 0.
        Variant& copy = reversed[--at];
        if (HRESULT hr = VariantCopy(&copy, argument); FAILED(hr)) {
            VariantClear(&copy);
            copy.vt = VT_ERROR;
            copy.scode = hr;
        }
    }
    DISPPARAMS parameters{};
    // Reading the Variant array as VARIANTs needs both types to have the same size.
    parameters.rgvarg = reversed.empty() ? nullptr : static_cast<VARIANT*>(reversed.data());
    parameters.cArgs = static_cast<UINT>(reversed.size());
    // Keeps the object alive should the handler cause its other references to be dropped during
    // the call.
    ComPtr<IDispatch> hold = object;
    return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters, result, nullptr, nullptr);
}

HRESULT ScriptPage::CallHandler(Handler handler, std::initializer_list<const VARIANT*> arguments, VARIANT* result)
{
    ComPtr<IDispatch> object = pageObject_;
    return Call(handlerIds_[handler], object.Get(), arguments, result);
}

HRESULT ScriptPage::CallForFlag(Handler handler, const VARIANT& argument, VARIANT_BOOL* flag)
{
    Variant result;
    const HRESULT hr = CallHandler(handler, {&argument}, &result);
    if (SUCCEEDED(hr) && flag && IsTrueAnswer(result))
        *flag = VARIANT_TRUE;
    return hr;
}

HRESULT ScriptPage::SetPage(IDispatch* context)
{
    const Variant argument = ObjectArgument(context);
    return Call(setPageId_, ScriptDispatch(), {&argument});
}

HRESULT ScriptPage::InitPage(VARIANT param1, VARIANT param2, ILumaroPropertyBag* pbag)
{
    const Variant bag = ObjectArgument(pbag);
    return CallHandler(kInitPage, {&param1, &param2, &bag});
}

HRESULT ScriptPage::RestorePageState(ILumaroPropertyBag* pbag)
{
    const Variant bag = ObjectArgument(pbag);
    return CallHandler(kRestorePageState, {&bag});
}

HRESULT ScriptPage::OnExit(ILumaroPropertyBag* pbag, VARIANT_BOOL fForward)
{
    const Variant bag = ObjectArgument(pbag);
    Variant forward;
    // Sent as a number, not a boolean: the script sees -1 for VARIANT_TRUE and 0 for
    // VARIANT_FALSE.
    forward.vt = VT_I2;
    forward.iVal = fForward;
    return CallHandler(kOnExit, {&bag, &forward});
}

HRESULT ScriptPage::PostExit()
{
    return CallHandler(kPostExit, {});
}

HRESULT ScriptPage::Unload()
{
    return CallHandler(kUnload, {});
}

HRESULT ScriptPage::Compact()
{
    return CallHandler(kCompact, {});
}

HRESULT ScriptPage::OnMessage(LONG vmsg, VARIANT_BOOL* pfHandled)
{
    return CallForFlag(kOnMessage, Variant(vmsg), pfHandled);
}

HRESULT ScriptPage::OnTimeElapsed(LONG nElapsed, VARIANT_BOOL* pfRefresh)
{
    return CallForFlag(kOnTimeElapsed, Variant(nElapsed), pfRefresh);
}

HRESULT ScriptPage::OnSelect(IDispatch* pcontrol, VARIANT_BOOL* pfHandled)
{
    return CallForFlag(kOnSelect, ObjectArgument(pcontrol), pfHandled);
}

HRESULT ScriptPage::OnControlNotify(IDispatch* pcontrol, LONG nc, VARIANT param1, VARIANT param2, VARIANT* pout)
{
    const Variant control = ObjectArgument(pcontrol);
    const Variant code(nc);
    Variant result;
    const HRESULT hr = CallHandler(kOnControlNotify, {&control, &code, &param1, &param2}, &result);
    // VariantCopy clears the old content of pout first, so the caller must pass an initialised
    // variant; a failed call leaves it untouched.
    if (SUCCEEDED(hr) && pout)
        VariantCopy(pout, &result);
    return hr;
}

HRESULT ScriptPage::OnEvent(BSTR bstrEvent)
{
    const Variant event(bstrEvent ? static_cast<const wchar_t*>(bstrEvent) : L"");
    return CallHandler(kOnEvent, {&event});
}

HRESULT ScriptPage::ShowTooltip(BSTR bstr)
{
    const Variant text(bstr ? static_cast<const wchar_t*>(bstr) : L"");
    return CallHandler(kShowTooltip, {&text});
}
