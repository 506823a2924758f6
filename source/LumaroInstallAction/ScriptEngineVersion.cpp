/*
 * Learns the version of the registered script engine by hosting it briefly. The engine is created
 * from its ProgID, its parser is initialised, a site is attached, a small script is loaded and the
 * engine is started; only then are the script's two functions called by name through its dispatch
 * interface. CheckScriptEngineVersion owns the engine and compares the numbers, while AskVersion
 * stops at the first step that fails.
 */
#include "LumaroInstallAction/ScriptEngineVersion.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ComObject.h"
#include "platform/com/Variant.h"
#include "platform/script/ActiveScript.h"
#include "platform/text/Locale.h"

namespace {

// typeof on an undeclared name yields "undefined" instead of raising an error, so an engine
// without ScriptEngine still answers, with 1 and 0, and then fails the version test.
constexpr wchar_t VersionScript[] =
    L"function GetMajorVersion() {\n"
    L"    return typeof ScriptEngine != \"undefined\" ? ScriptEngineMajorVersion() : 1;\n"
    L"}\n"
    L"function GetMinorVersion() {\n"
    L"    return typeof ScriptEngine != \"undefined\" ? ScriptEngineMinorVersion() : 0;\n"
    L"}\n";

// A site with the user's locale and no named items.
class VersionScriptSite : public ComObject<IActiveScriptSite> {
public:
    HRESULT GetLCID(LCID* lcid) override
    {
        *lcid = GetUserDefaultLCID();
        return S_OK;
    }
    HRESULT GetItemInfo(LPCOLESTR, DWORD, IUnknown**, ITypeInfo**) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError*) override { return S_OK; }
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }
};

// The VT_I4 result of calling the script's function; 0 for any other result.
LONG CallNumberFunction(IDispatch* script, const wchar_t* name, HRESULT* hr)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    *hr = script->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(*hr))
        return 0;
    DISPPARAMS noArguments{};
    VARIANT result;
    // Makes the result VT_EMPTY, so that the type test and VariantClear below work on a valid
    // variant even when Invoke fails without storing anything.
    VariantInit(&result);
    *hr = script->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &noArguments, &result, nullptr, nullptr);
    // A call that succeeds with another type gives 0 while *hr stays a success, so the caller
    // takes it as a version number and not as a failure.
    const LONG number = SUCCEEDED(*hr) && result.vt == VT_I4 ? result.lVal : 0;
    // Frees what a result of another type may own, such as a string or an object.
    VariantClear(&result);
    return number;
}

bool AskVersion(IActiveScript* engine, LONG* major, LONG* minor)
{
    ComPtr<IActiveScriptParse> parse;
    if (FAILED(engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(parse.ReleaseAndGetAddressOf())))
        || FAILED(parse->InitNew()))
        return false;
    ComPtr<VersionScriptSite> site = MakeComObject<VersionScriptSite>();
    if (!site || FAILED(engine->SetScriptSite(site.Get())))
        return false;
    EXCEPINFO exception{};
    if (FAILED(parse->ParseScriptText(VersionScript, nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr,
                                      &exception))
        || FAILED(engine->SetScriptState(SCRIPTSTATE_STARTED)))
        return false;
    ComPtr<IDispatch> script;
    if (FAILED(engine->GetScriptDispatch(nullptr, script.ReleaseAndGetAddressOf())))
        return false;
    // Tells a failed call from a version number of 0, which the return value alone cannot do.
    HRESULT hr = S_OK;
    *major = CallNumberFunction(script.Get(), L"GetMajorVersion", &hr);
    if (FAILED(hr))
        return false;
    *minor = CallNumberFunction(script.Get(), L"GetMinorVersion", &hr);
    return SUCCEEDED(hr);
}

}

bool CheckScriptEngineVersion()
{
    CLSID engineClass{};
    if (FAILED(CLSIDFromProgID(L"javascript", &engineClass)))
        return false;
    ComPtr<IActiveScript> engine;
    if (FAILED(CoCreateInstance(engineClass, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, IID_IActiveScript,
                                reinterpret_cast<void**>(engine.ReleaseAndGetAddressOf()))))
        return false;
    LONG major = 0;
    LONG minor = 0;
    const bool asked = AskVersion(engine.Get(), &major, &minor);
    // The answer is kept first so that the engine is closed after a failure too; the parser and
    // dispatch pointers held by AskVersion are already released by then.
    engine->Close();
    // The minor number counts only for major 5: 5.5 and 6.0 pass, 5.4 and the fallback 1.0 do not.
    return asked && (major > 5 || (major == 5 && minor > 4));
}
