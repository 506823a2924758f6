// The engine's named events: the pages' scripts and the automation clients' receivers.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/script/OsdScriptObject.h"
#include "platform/com/ComIdentity.h"

#include <algorithm>

// Delivers a named event to the current page, then the chrome page, then the advised receivers.
// The pages get the name through FireEvent, each under its own script context; a receiver gets it
// as the single argument of a call to dispatch id 0. AdviseEvent and RemoveEventSink edit the
// receiver list, which FireUpdateEvent reads only after both pages have had the event.
HRESULT OsdScriptObject::FireUpdateEvent(BSTR bstrEvent)
{
    const std::wstring name(BstrView(bstrEvent));
    if (PageStackEntry* entry = CurrentEntry()) {
        ScriptContextScope context(engine_, entry);
        entry->page->FireEvent(name);
    }
    if (Page* chrome = engine_.Pages().ChromePage()) {
        ScriptContextScope context(engine_, engine_.Pages().ChromeContext());
        chrome->FireEvent(name);
    }
    if (eventReceivers_.empty())
        return S_OK;
    VARIANT argument{};
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    // Without memory for the name the receivers are still called, with an error value as the
    // argument.
    if (!argument.bstrVal) {
        argument.vt = VT_ERROR;
        argument.scode = E_OUTOFMEMORY;
    }
    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    // A receiver may unadvise itself while it is called.
    const std::vector<ComPtr<IDispatch>> receivers = eventReceivers_;
    for (const ComPtr<IDispatch>& receiver : receivers)
        receiver->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
    VariantClear(&argument);
    return S_OK;
}

HRESULT OsdScriptObject::AdviseEvent(IDispatch* receiver)
{
    if (!receiver)
        return E_POINTER;
    eventReceivers_.emplace_back(receiver);
    return S_OK;
}

HRESULT OsdScriptObject::RemoveEventSink(IDispatch* receiver)
{
    // Only the first match is erased: a receiver advised twice needs two removals, and an unknown
    // one still gives S_OK.
    const auto found =
        std::find_if(eventReceivers_.begin(), eventReceivers_.end(),
                     [receiver](const ComPtr<IDispatch>& kept) { return IsSameObject(kept.Get(), receiver); });
    if (found != eventReceivers_.end())
        eventReceivers_.erase(found);
    return S_OK;
}
