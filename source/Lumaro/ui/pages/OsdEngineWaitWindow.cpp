// Wait windows made for the page whose script runs now (the host's progress sink of
// that page's searches and browses).
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/pages/WaitWindow.h"

HRESULT OsdEngine::CreateWaitWindow(IQueryProgressSink** window)
{
    if (!window)
        return E_POINTER;
    *window = nullptr;
    PageStackEntry* context = scriptContext_ ? scriptContext_ : chromeContext_.get();
    if (!context && current_ >= 0 && current_ < static_cast<int>(stack_.size()))
        context = stack_[current_].get();
    if (!context)
        return S_OK;
    ComPtr<WaitWindow> created;
    const HRESULT hr = WaitWindow::Create(context, &created);
    if (FAILED(hr))
        return hr;
    context->AddWaitWindow(created);
    created->AttachEngine(this);
    *window = created.Detach();
    return S_OK;
}
