/*
 * Keeps a page's object table sorted for binary search, and carries engine events into the page's
 * script, its root group and its listeners. The script wrappers share one pattern: hold the page,
 * enter a depth or context scope, copy the script pointer, then call. Locals are destroyed in
 * reverse, so the page hold goes last and may delete the page; nothing may touch members after it.
 * The copied pointers keep the script or group alive even if the call makes the page drop its own.
 */
#include "Lumaro/ui/pages/Page.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/PageContext.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "platform/com/Bstr.h"
#include "platform/input/KeyState.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr LONG kTabKey = 9;
constexpr LONG kFromFirst = 5;
constexpr LONG kFromLast = 6;

// Absent texts order before present ones; present ones compare with wcscmp.
int CompareText(const std::optional<std::wstring>& a, const std::optional<std::wstring>& b)
{
    // With one text absent the present one is greater: a present and b absent gives 1, the reverse
    // -1, both absent 0.
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    return std::wcscmp(a->c_str(), b->c_str());
}

// FindObject searches by id alone, which works only because id is the first key here.
bool ObjectBefore(const PageObjectEntry& a, const PageObjectEntry& b)
{
    if (int order = CompareText(a.id, b.id); order != 0)
        return order < 0;
    if (int order = CompareText(a.typeName, b.typeName); order != 0)
        return order < 0;
    return CompareText(a.namespaceUri, b.namespaceUri) < 0;
}

} // namespace

Page::Page(OsdEngine* engine) : engine_(engine)
{}

Page::~Page() = default;

LONG Page::Release()
{
    // Kept in a local because the count is gone once the page is deleted. Unload runs before that,
    // while all members still exist.
    const LONG remaining = --refCount_;
    if (remaining == 0) {
        Unload();
        delete this;
    }
    return remaining;
}

HRESULT Page::FindObject(const wchar_t* id, IControlElement** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!id)
        return S_OK;
    PageObjectEntry key;
    key.id = id;
    // Finds the first entry whose id is not below the key. When several share an id, the one with
    // the lowest type name is taken. The search may also stop at a greater id or at the end, hence
    // the checks that follow.
    const auto found = std::lower_bound(objects_.begin(), objects_.end(), key,
                                        [](const auto& a, const auto& b) { return CompareText(a.id, b.id) < 0; });
    if (found != objects_.end() && found->id && *found->id == id && found->object)
        return found->object.CopyTo(object);
    return S_OK;
}

void Page::AddObject(PageObjectEntry entry)
{
    // upper_bound places an entry after those equal to it, so full duplicates stay in the order
    // they were added.
    const auto at = std::upper_bound(objects_.begin(), objects_.end(), entry, ObjectBefore);
    objects_.insert(at, std::move(entry));
}

HRESULT Page::CallInitPage(const VARIANT& param1, const VARIANT& param2, ILumaroPropertyBag* bag)
{
    PageHold hold(*this);
    ScriptCallDepthScope depth(engine_->Waits());
    ComPtr<ILumaroPage> script = scriptPage_;
    return script ? script->InitPage(param1, param2, bag) : S_OK;
}

HRESULT Page::CallRestorePageState(ILumaroPropertyBag* bag)
{
    PageHold hold(*this);
    ScriptCallDepthScope depth(engine_->Waits());
    ComPtr<ILumaroPage> script = scriptPage_;
    return script ? script->RestorePageState(bag) : S_OK;
}

HRESULT Page::CallOnExit(ILumaroPropertyBag* bag, bool forward)
{
    PageHold hold(*this);
    ScriptCallDepthScope depth(engine_->Waits());
    ComPtr<ILumaroPage> script = scriptPage_;
    return script ? script->OnExit(bag, forward ? VARIANT_TRUE : VARIANT_FALSE) : S_OK;
}

HRESULT Page::CallPostExit()
{
    PageHold hold(*this);
    ScriptCallDepthScope depth(engine_->Waits());
    ComPtr<ILumaroPage> script = scriptPage_;
    return script ? script->PostExit() : S_OK;
}

HRESULT Page::CallUnload()
{
    PageHold hold(*this);
    ScriptCallDepthScope depth(engine_->Waits());
    ComPtr<ILumaroPage> script = scriptPage_;
    return script ? script->Unload() : S_OK;
}

HRESULT Page::CallCompact()
{
    PageHold hold(*this);
    ScriptCallDepthScope depth(engine_->Waits());
    ComPtr<ILumaroPage> script = scriptPage_;
    return script ? script->Compact() : S_OK;
}

HRESULT Page::CallOnTimeElapsed(LONG elapsed, VARIANT_BOOL* refresh)
{
    PageHold hold(*this);
    ScriptCallDepthScope depth(engine_->Waits());
    ComPtr<ILumaroPage> script = scriptPage_;
    // Without a script *refresh keeps the caller's value, so a redraw the root group asked for in
    // TickPage is not lost.
    return script ? script->OnTimeElapsed(elapsed, refresh) : S_OK;
}

HRESULT Page::CallOnMessage(LONG vmsg, bool skipControls, VARIANT_BOOL* handled)
{
    if (!handled)
        return E_POINTER;
    PageHold hold(*this);
    ScriptCallDepthScope depth(engine_->Waits());
    ComPtr<ILumaroPage> script = scriptPage_;
    if (!script)
        return S_OK;
    const HRESULT hr = script->OnMessage(vmsg, handled);
    // The script may have unloaded its own page: take the group as it is now.
    ComPtr<IControlInput> group = rootGroup_;
    // Only an exact S_OK counts as handled; S_FALSE, though a success code, does not. The group is
    // also tried after a failing script that left *handled false, and the script's result is what
    // the caller gets. If *handled comes in true and the script leaves it, the group is skipped.
    if (*handled == VARIANT_FALSE && !skipControls && group && group->OnCommand(vmsg) == S_OK)
        *handled = VARIANT_TRUE;
    return hr;
}

HRESULT Page::CallOnControlNotify(IUnknown* control, LONG nc, const VARIANT& param1, const VARIANT& param2,
                                  VARIANT* out)
{
    PageHold hold(*this);
    ComPtr<ILumaroPage> script = scriptPage_;
    if (!entry_ || !script || !control)
        return S_OK;
    ComPtr<ILumaroControl> lumaroControl;
    if (FAILED(control->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&lumaroControl))))
        return S_OK;
    // Makes this page's stack entry the script context during the call, which is why a page
    // without an entry returned above.
    ScriptContextScope context(*engine_, entry_);
    // The script's result is dropped: a failing handler does not fail the notification.
    script->OnControlNotify(lumaroControl.Get(), nc, param1, param2, out);
    return S_OK;
}

HRESULT Page::CallShowTooltip(BSTR text)
{
    PageHold hold(*this);
    ComPtr<ILumaroPage> script = scriptPage_;
    if (!entry_ || !script)
        return S_OK;
    ScriptContextScope context(*engine_, entry_);
    script->ShowTooltip(text);
    return S_OK;
}

HRESULT Page::HandleKey(LONG key)
{
    PageHold hold(*this);
    ComPtr<IControlInput> group = rootGroup_;
    if (!group)
        return S_FALSE;
    const HRESULT hr = group->OnKey(key);
    // Only a Tab the group answered with S_FALSE goes on; other keys and results return unchanged.
    if (hr != S_FALSE || key != kTabKey)
        return hr;
    // The high bit tells that Shift is down now. With it Activate gets 6 and starts from the last
    // element, otherwise 5 and the first.
    const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
    return group->Activate(shift ? kFromLast : kFromFirst, 0, 0);
}

HRESULT Page::FireEvent(const std::wstring& name)
{
    PageHold hold(*this);
    ScriptCallDepthScope depth(engine_->Waits());
    // The list is copied so that a listener may add others during the loop without invalidating
    // it; those are first called at the next event. The copies also keep each listener alive until
    // the loop ends.
    std::vector<ComPtr<IUpdateListener>> listeners;
    if (auto found = listeners_.find(name); found != listeners_.end())
        listeners = found->second;
    for (const auto& listener : listeners)
        listener->OnUpdate();
    // Read only after the listeners ran, since one of them may have changed or unloaded the page's
    // script.
    ComPtr<ILumaroPage> script = scriptPage_;
    if (script) {
        Bstr event(name);
        script->OnEvent(event.Get());
    }
    return S_OK;
}

void Page::AddEventListener(const std::wstring& name, IUpdateListener* listener)
{
    // A null listener is ignored. One added twice under a name is called twice per event, as
    // duplicates are not checked.
    if (listener)
        listeners_[name].emplace_back(listener);
}
