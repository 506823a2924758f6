// What the engine answers for control sites: a control's script texts and the page's
// actions, buddies, and the page script's notifications.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/ActionScriptHost.h"
#include "Lumaro/ui/pages/Page.h"
#include "platform/com/Bstr.h"

float OsdEngine::GetScaledAspectRatio()
{
    const float adjusted = GetAdjustedAspectRatio();
    // The adjusted ratio is scaled by the output's width over its height: 1.0 on a 1920 by 1080
    // output gives about 1.78. With no height yet, the adjusted ratio is returned as it is, which
    // avoids dividing by zero.
    return outputHeight_ > 0 ? adjusted * static_cast<float>(outputWidth_) / static_cast<float>(outputHeight_)
                             : adjusted;
}

HRESULT OsdEngine::Out(BSTR bstr)
{
    // A null BSTR counts as an empty string and adds nothing. The text gathers over several calls
    // until EvaluateScript takes it.
    if (bstr)
        scriptOutput_ += BstrView(bstr);
    return S_OK;
}

HRESULT OsdEngine::RunScriptText(IDispatch* control, const wchar_t* language, std::wstring text)
{
    ScriptCallDepthScope depth(*this);
    // Stays null when there is no control or it does not answer ILumaroControl; the script runs
    // all the same.
    ComPtr<ILumaroControl> scriptControl;
    if (control)
        control->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&scriptControl));
    control_ = scriptControl;
    HRESULT hr = S_OK;
    {
        // The inner block destroys the script host before control_ is cleared, so the control
        // stays set for as long as the host exists.
        PageScript script;
        script.text = std::move(text);
        if (script.text.empty() || script.text.back() != L'\n')
            script.text += L'\n';
        script.lineCount = 1;
        ActionScriptHost host(*this);
        hr = host.CreateEngine(language ? language : L"", {script});
    }
    control_ = nullptr;
    return hr;
}

HRESULT OsdEngine::RunAction(Page& page, const wchar_t* actionId, IDispatch* control)
{
    // A null id is looked up as an empty one, and an id the page does not have is a success that
    // runs nothing.
    const PageAction* action = page.FindAction(actionId ? actionId : L"");
    if (!action)
        return S_OK;
    return RunScriptText(control, action->language.c_str(), action->script);
}

HRESULT OsdEngine::EvaluateScript(IDispatch* control, BSTR language, BSTR code, BSTR* output)
{
    if (!output)
        return E_POINTER;
    *output = nullptr;
    // Text left from earlier Out calls is dropped first, so the output holds only what this run
    // writes. What a script wrote before it failed is still returned, beside the failing result;
    // the caller owns the string.
    scriptOutput_.clear();
    const HRESULT hr = RunScriptText(control, language, std::wstring(code ? BstrView(code) : L""));
    // A script that wrote nothing gives no output.
    if (!scriptOutput_.empty())
        *output = SysAllocStringLen(scriptOutput_.data(), static_cast<UINT>(scriptOutput_.size()));
    scriptOutput_.clear();
    return hr;
}

HRESULT OsdEngine::GetBuddies(Page& page, const wchar_t* idList, LONG* count, IBuddyControl*** buddies)
{
    return page.GetBuddyControls(idList, count, buddies);
}

HRESULT OsdEngine::NotifyPage(Page* page, IControlElement* control, LONG code, const VARIANT& param1,
                              const VARIANT& param2, VARIANT* result)
{
    if (!page)
        return S_OK;
    // CallOnControlNotify does not raise the script-call depth itself, so it is raised here.
    ScriptCallDepthScope depth(*this);
    return page->CallOnControlNotify(control, code, param1, param2, result);
}

HRESULT OsdEngine::SelectControl(Page* page, IDispatch* control)
{
    if (!page || !page->ScriptPage())
        return S_OK;
    // Declared first and so released last: the script may drop its own page, which then lives
    // until the script reference and the depth scope are gone.
    PageHold hold(*page);
    ScriptCallDepthScope depth(*this);
    ComPtr<ILumaroPage> script = page->ScriptPage();
    VARIANT_BOOL handled = VARIANT_FALSE;
    return script->OnSelect(control, &handled);
}
