#pragma once
// The page object a page's script knows as "page". It holds its page without a
// reference: the page clears the pointer when it unloads, and every method then fails
// with E_FAIL.
#include "idl/LumaroPageContext.h"
#include "platform/com/ComObject.h"

class Page;

class PageContext final : public ComObject<DispatchImpl<ILumaroPageContext, LumaroPageContextDispatch>> {
public:
    explicit PageContext(Page* page) : page_(page) {}

    void ClearPage() { page_ = nullptr; }
    // The nesting of ShowProgress(true) through this context; below zero after
    // unmatched ShowProgress(false) calls.
    LONG ProgressCount() const { return progressCount_; }

    HRESULT GetCurPage(BSTR* pbstrId) override;
    HRESULT GetControl(BSTR bstrId, ILumaroControl** ppcontrol) override;
    HRESULT GetControlCount(LONG* pc) override;
    HRESULT GetControlItem(LONG iitem, ILumaroControl** ppcontrol) override;
    HRESULT SetFocus(BSTR bstrId) override;
    HRESULT GetFocus(BSTR* pbstrId) override;
    // Hides "from" and shows "to" (collapsing and expanding groups) unless "to" is
    // already visible, then focuses the new id when given.
    HRESULT SwitchTabs(BSTR bstrTabIdFrom, BSTR bstrTabIdTo, BSTR bstrIdFocusNew) override;
    // Sets the listed buttons' values: 1 for the one named, 0 for the others.
    HRESULT CheckRadioButton(BSTR bstrButtons, BSTR bstrButtonCheck) override;
    // The first listed button that is set; the out value is left alone when none is.
    HRESULT GetCheckedRadioButton(BSTR bstrButtons, BSTR* pbstrButtonCheck) override;
    // Starts a program for a page of the skin (nothing for an empty name), waiting up
    // to the time given for it to end; E_FAIL for a page read from a URL. A program
    // still running is reaped by the engine when it ends.
    HRESULT exec(BSTR bstr, BSTR bstrParam, LONG dwMillisecondsWait) override;
    HRESULT ShowProgress(VARIANT_BOOL f) override;
    HRESULT OnProgress() override;

private:
    Page* page_;
    LONG progressCount_ = 0;
};
