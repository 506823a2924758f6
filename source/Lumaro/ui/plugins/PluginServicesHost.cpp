// The host callbacks of the plug-ins: wait windows made for the page whose script runs
// now (the host's progress sink of that page's searches and browses), printing and
// image loads run at once.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/pages/WaitWindow.h"
#include "Lumaro/ui/plugins/PluginServices.h"

#include <mutex>

HRESULT PluginServices::CreateWaitWindow(IQueryProgressSink** window)
{
    if (!window)
        return E_POINTER;
    *window = nullptr;
    PageStackEntry* context =
        engine_.Pages().ScriptContext() ? engine_.Pages().ScriptContext() : engine_.Pages().ChromeContext();
    const int current = engine_.Pages().CurrentIndex();
    if (!context && current >= 0 && current < static_cast<int>(engine_.Pages().StackSize()))
        context = engine_.Pages().StackEntry(static_cast<std::size_t>(current));
    if (!context)
        return S_OK;
    ComPtr<WaitWindow> created;
    const HRESULT hr = WaitWindow::Create(context, &created);
    if (FAILED(hr))
        return hr;
    context->AddWaitWindow(created);
    created->AttachEngine(&engine_);
    *window = created.Detach();
    return S_OK;
}

HRESULT PluginServices::PrintNow(const PrintJob* job)
{
    return job ? PrintPictureNow(*job) : E_POINTER;
}

HRESULT PluginServices::LoadImageNow(ImageLoadJob* job)
{
    if (!job)
        return E_POINTER;
    std::mutex unqueued;
    return engine_.RunJob(*job, unqueued);
}
