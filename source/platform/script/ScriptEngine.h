#pragma once
// The JavaScript engine behind IActiveScript and IActiveScriptParse, on Duktape.
//
// Blocks parsed before SCRIPTSTATE_STARTED run, in parse order, when the state becomes
// STARTED; later blocks run at once. All blocks share one global scope. A named item is
// a global whose object the site gives (GetItemInfo) at its first use. Errors that
// leave script code go to the site once (OnScriptError, or first OnScriptErrorDebug of
// a debug site). The site's QueryContinue is asked about once per second of continuous
// execution. An engine belongs to the thread that created it.
#include "platform/com/ComObject.h"
#include "platform/script/ActiveScript.h"

#include <memory>
#include <string>
#include <vector>

class ScriptCore;

inline constexpr CLSID CLSID_LumaroScriptEngine = MakeGuid("B6483D16-7AE9-4D4F-B8A9-102B69EC27C8");

// Registers the engine's class and its programmatic identifier "javascript"; programs
// and tests call it once at start (later calls do nothing).
HRESULT RegisterScriptEngine();

class ScriptEngine : public ComObject<IActiveScript, IActiveScriptParse> {
public:
    ScriptEngine();
    ~ScriptEngine() override;

    HRESULT SetScriptSite(IActiveScriptSite* site) override;
    HRESULT SetScriptState(SCRIPTSTATE state) override;
    HRESULT GetScriptState(SCRIPTSTATE* state) override;
    HRESULT Close() override;
    HRESULT AddNamedItem(LPCOLESTR name, DWORD flags) override;
    HRESULT AddTypeLib(REFGUID libid, DWORD major, DWORD minor, DWORD flags) override;
    HRESULT GetScriptDispatch(LPCOLESTR itemName, IDispatch** dispatch) override;

    HRESULT InitNew() override;
    HRESULT ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown* context, LPCOLESTR delimiter,
                            DWORD_PTR sourceContextCookie, ULONG startingLineNumber, DWORD flags, VARIANT* result,
                            EXCEPINFO* exception) override;

private:
    // E_UNEXPECTED after Close, before InitNew, or on another thread.
    HRESULT CheckUsable() const;
    void ChangeState(SCRIPTSTATE state);
    bool IsRunning() const { return state_ == SCRIPTSTATE_STARTED || state_ == SCRIPTSTATE_CONNECTED; }

    std::shared_ptr<ScriptCore> core_;
    SCRIPTSTATE state_ = SCRIPTSTATE_UNINITIALIZED;
    bool closed_ = false;
    std::vector<std::wstring> namedItems_;
};
