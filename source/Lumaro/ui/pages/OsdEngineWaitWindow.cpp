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
    PageStackEntry* context = pages_.ScriptContext() ? pages_.ScriptContext() : pages_.ChromeContext();
    if (!context)
        context = pages_.CurrentEntry();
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
