/*
 * Carries out the calls that a page's script makes on its page. Arguments arrive as BSTRs, are
 * turned into wide strings and are passed to the Page, which finds the control or group, or to the
 * engine behind it for progress display and started programs. The methods share two pieces of
 * state: the page pointer, which is tested before it is used, and a count of nested progress
 * requests that ShowProgress changes and OnProgress reads. Ids that match nothing are mostly
 * skipped with success rather than reported.
 */
#include "Lumaro/ui/pages/PageContext.h"

#include "Lumaro/ui/ListText.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "platform/com/Bstr.h"
#include "platform/shell/ShellProcess.h"

#include <cwchar>

namespace {

// COM treats a null BSTR as an empty string, so null becomes an empty wstring here and c_str() on
// the result is a valid pointer.
std::wstring TextOf(BSTR text)
{
    return text ? std::wstring(BstrView(text)) : std::wstring();
}

// The result is null both when the id names no control and when the control has no IControlValue,
// so callers handle the two cases with one test.
ComPtr<IControlValue> ValueOf(Page& page, const std::wstring& id)
{
    ComPtr<ILumaroControl> control;
    ComPtr<IControlValue> value;
    if (SUCCEEDED(page.GetControl(id.c_str(), &control)) && control)
        control->QueryInterface(IControlValue::Iid, reinterpret_cast<void**>(&value));
    return value;
}

} // namespace

HRESULT PageContext::GetCurPage(BSTR* pbstrId)
{
    if (!page_)
        return E_FAIL;
    if (!pbstrId)
        return E_POINTER;
    *pbstrId = SysAllocString(page_->Name().c_str());
    return *pbstrId ? S_OK : E_OUTOFMEMORY;
}

HRESULT PageContext::GetControl(BSTR bstrId, ILumaroControl** ppcontrol)
{
    if (!page_)
        return E_FAIL;
    return page_->GetControl(TextOf(bstrId).c_str(), ppcontrol);
}

HRESULT PageContext::GetControlCount(LONG* pc)
{
    if (!page_)
        return E_FAIL;
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(page_->ObjectCount());
    return S_OK;
}

HRESULT PageContext::GetControlItem(LONG iitem, ILumaroControl** ppcontrol)
{
    if (!page_)
        return E_FAIL;
    if (!ppcontrol)
        return E_POINTER;
    *ppcontrol = nullptr;
    // With 3 objects, 0 to 2 pass, while -1 and 3 give E_INVALIDARG.
    if (iitem < 0 || static_cast<std::size_t>(iitem) >= page_->ObjectCount())
        return E_INVALIDARG;
    // An entry without an object, or one lacking the interface, still returns S_OK with a null
    // pointer, so the caller has to test the pointer too.
    if (const auto& object = page_->ObjectAt(static_cast<std::size_t>(iitem)).object)
        object->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(ppcontrol));
    return S_OK;
}

HRESULT PageContext::SetFocus(BSTR bstrId)
{
    if (!page_)
        return E_FAIL;
    return page_->SetFocus(TextOf(bstrId).c_str());
}

HRESULT PageContext::GetFocus(BSTR* pbstrId)
{
    if (!page_)
        return E_FAIL;
    return page_->GetFocus(pbstrId);
}

HRESULT PageContext::SwitchTabs(BSTR bstrTabIdFrom, BSTR bstrTabIdTo, BSTR bstrIdFocusNew)
{
    if (!page_)
        return E_FAIL;
    ComPtr<ILumaroControl> from;
    ComPtr<ILumaroControl> to;
    page_->GetControl(TextOf(bstrTabIdFrom).c_str(), &from);
    page_->GetControl(TextOf(bstrTabIdTo).c_str(), &to);
    VARIANT_BOOL visible = VARIANT_FALSE;
    // A missing tab also ends the call with success, and in that case the focus is not moved
    // either.
    if (!from || !to || FAILED(to->get_visible(&visible)) || visible != VARIANT_FALSE)
        return S_OK;
    from->put_visible(VARIANT_FALSE);
    ComPtr<ILumaroGroup> group;
    if (SUCCEEDED(from->QueryInterface(ILumaroGroup::Iid, reinterpret_cast<void**>(&group))) && group)
        group->Collapse(VARIANT_TRUE, VARIANT_FALSE);
    group = nullptr;
    if (SUCCEEDED(to->QueryInterface(ILumaroGroup::Iid, reinterpret_cast<void**>(&group))) && group)
        group->Collapse(VARIANT_FALSE, VARIANT_FALSE);
    if (const std::wstring focus = TextOf(bstrIdFocusNew); !focus.empty())
        page_->SetFocus(focus.c_str());
    return S_OK;
}

HRESULT PageContext::CheckRadioButton(BSTR bstrButtons, BSTR bstrButtonCheck)
{
    if (!page_)
        return E_FAIL;
    // The comparison is case-sensitive. For "a,b,c" with "b" the values become 0, 1, 0; a null
    // bstrButtonCheck sets them to 0 throughout.
    for (const std::wstring& id : SplitCommaList(TextOf(bstrButtons))) {
        if (ComPtr<IControlValue> value = ValueOf(*page_, id))
            value->SetValue(bstrButtonCheck && std::wcscmp(id.c_str(), bstrButtonCheck) == 0 ? 1 : 0);
    }
    return S_OK;
}

HRESULT PageContext::GetCheckedRadioButton(BSTR bstrButtons, BSTR* pbstrButtonCheck)
{
    if (!page_)
        return E_FAIL;
    if (!pbstrButtonCheck)
        return E_POINTER;
    for (const std::wstring& id : SplitCommaList(TextOf(bstrButtons))) {
        LONG set = 0;
        // A control without a value, or whose value cannot be read, is passed over and the search
        // goes on with the next id.
        if (ComPtr<IControlValue> value = ValueOf(*page_, id); value && SUCCEEDED(value->GetValue(&set)) && set != 0) {
            *pbstrButtonCheck = SysAllocString(id.c_str());
            return *pbstrButtonCheck ? S_OK : E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

HRESULT PageContext::ShowProgress(VARIANT_BOOL f)
{
    if (!page_)
        return E_FAIL;
    OsdEngine& engine = *page_->Engine();
    // Only the outermost pair reaches the engine. For true, true, false, false the count runs 1,
    // 2, 1, 0: the first call begins the progress and the last ends it, because the decrement
    // compares the value from before the call.
    if (f != VARIANT_FALSE) {
        if (progressCount_ == 0)
            engine.Waits().BeginLoadingProgress();
        ++progressCount_;
    } else if (progressCount_-- == 1) {
        engine.Waits().EndLoadingProgress();
    }
    return S_OK;
}

HRESULT PageContext::OnProgress()
{
    if (!page_)
        return E_FAIL;
    if (progressCount_ > 0)
        page_->Engine()->Waits().UpdateLoadingProgress();
    return S_OK;
}

HRESULT PageContext::exec(BSTR bstr, BSTR bstrParam, LONG dwMillisecondsWait)
{
    // The name is tested before the page, so an empty name succeeds even after the page has been
    // cleared.
    const std::wstring file = TextOf(bstr);
    if (file.empty())
        return S_OK;
    if (!page_ || !page_->IsLocal())
        return E_FAIL;
    std::unique_ptr<StartedProcess> child = OpenWithParameters(file, TextOf(bstrParam));
    if (!child)
        return S_OK;
    // The cast through DWORD turns -1 into 4294967295 milliseconds instead of a negative duration.
    // The wait has to come before the process object is moved to the engine, which leaves child
    // empty.
    if (dwMillisecondsWait != 0)
        child->Wait(std::chrono::milliseconds(static_cast<DWORD>(dwMillisecondsWait)));
    page_->Engine()->Script().AddStartedProcess(std::move(child));
    return S_OK;
}
