// What the engine answers for control sites: buddies and the page script's notifications.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "platform/com/Bstr.h"

// Passes control sites' requests on to the page or its script, and a missing page counts as
// success with nothing done.
HRESULT OsdEngine::GetBuddies(Page& page, const wchar_t* idList, LONG* count, IBuddyControl*** buddies)
{
    return page.GetBuddyControls(idList, count, buddies);
}

HRESULT OsdEngine::NotifyPage(Page* page, IControlElement* control, LONG code, const VARIANT& param1,
                              const VARIANT& param2, VARIANT* result)
{
    if (!page)
        return S_OK;
    // Lives until the return, so the script call depth covers the whole notification.
    ScriptCallDepthScope depth(Waits());
    return page->CallOnControlNotify(control, code, param1, param2, result);
}

HRESULT OsdEngine::SelectControl(Page* page, IDispatch* control)
{
    if (!page || !page->ScriptPage())
        return S_OK;
    PageHold hold(*page);
    ScriptCallDepthScope depth(Waits());
    // A reference of its own keeps the script object alive during the call. The script's handled
    // answer is dropped; callers get only the HRESULT.
    ComPtr<ILumaroPage> script = page->ScriptPage();
    VARIANT_BOOL handled = VARIANT_FALSE;
    return script->OnSelect(control, &handled);
}
