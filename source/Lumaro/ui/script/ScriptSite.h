#pragma once
// The Active Script site of every script the engine runs (the pages' scripts and the
// controls' one-line texts and actions): the items the scripts name ("player", "osd",
// "status", "settings", "lumaro", "control"), the errors they raise, the host window
// their dialogs belong to, and the debug face that keeps every debugger out. It runs the
// controls' script texts, collecting what they write with Out.
//
// It is a face of the engine, not reference counted: AddRef and Release answer 0 and
// QueryInterface is the engine's (which gives the debug face only while the debug flag
// is clear).
#include "idl/LumaroUIControls.h"
#include "platform/com/ComPtr.h"
#include "platform/script/ActiveScript.h"

#include <string>

class OsdEngine;
class Page;
struct IOsdFrameLink;

class ScriptSite final : public IActiveScriptSite,
                         public IActiveScriptSiteWindow,
                         public IActiveScriptSiteInterruptPoll,
                         public IActiveScriptSiteDebug32 {
public:
    // The frame link is the engine's, fixed when the engine is made (null for none).
    ScriptSite(OsdEngine& engine, IOsdFrameLink* frame) : engine_(engine), frame_(frame) {}
    ScriptSite(const ScriptSite&) = delete;
    ScriptSite& operator=(const ScriptSite&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }

    // IActiveScriptSite.
    HRESULT GetLCID(LCID* lcid) override;
    HRESULT GetItemInfo(LPCOLESTR name, DWORD returnMask, IUnknown** item, ITypeInfo** typeInfo) override;
    HRESULT GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError* error) override;
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }

    // IActiveScriptSiteWindow: the frame's host window.
    HRESULT GetWindow(HWND* window) override;
    HRESULT EnableModeless(BOOL enable) override;

    // IActiveScriptSiteInterruptPoll: scripts are never interrupted.
    HRESULT QueryContinue() override { return S_OK; }

    // IActiveScriptSiteDebug32: script errors reach OnScriptError and no debugger is
    // ever entered.
    HRESULT GetDocumentContextFromPosition(DWORD, ULONG, ULONG, IDebugDocumentContext**) override { return E_NOTIMPL; }
    HRESULT GetApplication(IDebugApplication32**) override { return E_NOTIMPL; }
    HRESULT GetRootApplicationNode(IDebugApplicationNode**) override { return E_NOTIMPL; }
    HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug*, BOOL* enterDebugger,
                               BOOL* callOnScriptErrorWhenContinuing) override;

    // Controls' script texts (ScriptSiteEvaluate.cpp).
    // Runs a one-line script of the language for a control ("control" meanwhile) and
    // hands over what it wrote with Out.
    HRESULT EvaluateScript(IDispatch* control, BSTR language, BSTR code, BSTR* output);
    // Runs the page's action of that id for the control as EvaluateScript runs a text;
    // S_OK without an action of that id.
    HRESULT RunAction(Page& page, const wchar_t* actionId, IDispatch* control);
    // Appends to the output of the running EvaluateScript (the osd object's Out).
    void AppendOutput(BSTR text);
    // The script item "control"; none between script texts.
    void SetControl(ILumaroControl* control) { control_ = control; }

private:
    // Runs a script text (a line feed added when it lacks one) in a new engine of the
    // language, with the control as "control" and the call depth raised meanwhile.
    HRESULT RunScriptText(IDispatch* control, const wchar_t* language, std::wstring text);

    OsdEngine& engine_;
    IOsdFrameLink* const frame_;
    // The script item "control" while a control's script text runs.
    ComPtr<ILumaroControl> control_;
    // What the running EvaluateScript wrote.
    std::wstring scriptOutput_;
};
