#pragma once
// A script engine run for the OSD engine: the page scripts' engine and the control
// actions' engine derive from it. The engine's site is the OSD engine. Each parsed
// script keeps its name (and, without one, its text) at an address that stays put while
// the engine lives: that address is the script's source cookie, which error reports
// lead back to.
#include "Lumaro/ui/pages/Page.h"
#include "common/ScriptErrorLog.h"
#include "platform/script/ActiveScript.h"

#include <memory>
#include <vector>

class OsdEngine;

class ScriptHost {
public:
    explicit ScriptHost(OsdEngine& engine) : engine_(engine) {}
    virtual ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Makes an engine of the language with the named items and type libraries, parses
    // the scripts in order and starts it; the first failure is returned.
    HRESULT CreateEngine(const wchar_t* language, const std::vector<PageScript>& scripts);
    IDispatch* ScriptDispatch() const { return scriptDispatch_.Get(); }

protected:
    // "player", "osd", "settings", "lumaro" and "status".
    virtual HRESULT AddNamedItems();
    virtual HRESULT ResolveScriptMethods() { return S_OK; }
    // Releases the global object and closes the engine.
    void CloseEngine();
    // The member id of name on the object; 0 when it has none.
    static DISPID LookUp(IDispatch* object, const wchar_t* name);

    OsdEngine& engine_;
    ComPtr<IActiveScript> script_;
    ComPtr<IActiveScriptParse> parse_;
    ComPtr<IDispatch> scriptDispatch_;

private:
    std::vector<std::unique_ptr<ScriptSource>> scripts_;
};
