// The controls' script texts and the pages' actions, run through the site with the
// control as the item "control", and what they write with Out.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/ActionScriptHost.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/script/ScriptSite.h"
#include "platform/com/Bstr.h"

// Runs short script texts for a control, each in an engine made for that run. EvaluateScript and
// RunAction both go through RunScriptText, which publishes the control in control_ for GetItemInfo
// and clears it afterwards. What AppendOutput receives meanwhile gathers in scriptOutput_; only
// EvaluateScript empties that buffer and hands it to its caller.
void ScriptSite::AppendOutput(BSTR text)
{
    if (text)
        scriptOutput_ += BstrView(text);
}

HRESULT ScriptSite::RunScriptText(IDispatch* control, const wchar_t* language, std::wstring text)
{
    ScriptCallDepthScope depth(engine_.Waits());
    ComPtr<ILumaroControl> scriptControl;
    // A control that is null or lacks ILumaroControl leaves this pointer null, so the script finds
    // no "control".
    if (control)
        control->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&scriptControl));
    control_ = scriptControl;
    HRESULT hr = S_OK;
    {
        PageScript script;
        script.text = std::move(text);
        if (script.text.empty() || script.text.back() != L'\n')
            script.text += L'\n';
        script.lineCount = 1;
        ActionScriptHost host(engine_);
        hr = host.CreateEngine(language ? language : L"", {script});
    }
    control_ = nullptr;
    return hr;
}

HRESULT ScriptSite::RunAction(Page& page, const wchar_t* actionId, IDispatch* control)
{
    const PageAction* action = page.FindAction(actionId ? actionId : L"");
    if (!action)
        return S_OK;
    return RunScriptText(control, action->language.c_str(), action->script);
}

HRESULT ScriptSite::EvaluateScript(IDispatch* control, BSTR language, BSTR code, BSTR* output)
{
    if (!output)
        return E_POINTER;
    *output = nullptr;
    // RunAction does not clear the buffer, so text from an earlier action would otherwise lead
    // this output.
    scriptOutput_.clear();
    const HRESULT hr = RunScriptText(control, language, std::wstring(code ? BstrView(code) : L""));
    // A script that wrote nothing gives no output.
    if (!scriptOutput_.empty())
        *output = SysAllocStringLen(scriptOutput_.data(), static_cast<UINT>(scriptOutput_.size()));
    scriptOutput_.clear();
    // A failed run still hands over what it wrote before failing.
    return hr;
}
