/*
 * Runs an import script in an Active Scripting engine and calls up to four functions that the
 * script may define. Loading creates the engine, connects it to the site, parses and starts the
 * script, then looks up the functions' dispatch ids. Each later call goes through those ids, where
 * 0 stands for a function that the script lacks, so calling it does nothing and succeeds.
 */
#include "LumaroMediaScan/ImportScript.h"

#include "common/LumaroUIExtTypeLibrary.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Variant.h"

#include <algorithm>
#include <utility>

HRESULT ImportScript::CreateInstance(ImportScript** script)
{
    *script = MakeComObject<ImportScript>().Detach();
    return *script ? S_OK : E_OUTOFMEMORY;
}

ImportScript::~ImportScript()
{
    CloseEngine();
}

// Also serves an object that never loaded a script. The script's dispatch is let go before its
// engine closes, and the zeroed ids turn later calls into no-ops until another load succeeds.
void ImportScript::CloseEngine()
{
    scriptDispatch_.Reset();
    if (engine_)
        engine_->Close();
    engine_.Reset();
    init_ = uninit_ = isImportable_ = import_ = 0;
}

// Any script loaded before is closed first, even if this load then fails. A failure after the
// engine is stored leaves it in place until the next load or the destructor, but with all ids
// still 0 no script function is called.
HRESULT ImportScript::Load(IUnknown* site, const wchar_t* language, const std::wstring& text, const std::wstring& path)
{
    site_ = site;
    source_.text = text;
    source_.path = path;
    CloseEngine();

    CLSID engineClass{};
    HRESULT hr = CLSIDFromProgID(language, &engineClass);
    if (FAILED(hr))
        return hr;
    ComPtr<IActiveScript> engine;
    hr = CoCreateInstance(engineClass, nullptr, CLSCTX_ALL, IActiveScript::Iid, reinterpret_cast<void**>(&engine));
    if (FAILED(hr))
        return hr;
    engine_ = engine;
    ComPtr<IActiveScriptParse> parser;
    if (FAILED(engine_->QueryInterface(IActiveScriptParse::Iid, reinterpret_cast<void**>(&parser))) || !parser)
        return E_UNEXPECTED;
    if (FAILED(hr = parser->InitNew()))
        return hr;

    ComPtr<IActiveScriptSite> scriptSite;
    if (!site_)
        return E_INVALIDARG;
    if (FAILED(hr = site_->QueryInterface(IActiveScriptSite::Iid, reinterpret_cast<void**>(&scriptSite))))
        return hr;
    // The site and the named items must be known to the engine before the script text that relies
    // on them is parsed and run.
    if (FAILED(hr = engine_->SetScriptSite(scriptSite.Get())))
        return hr;
    if (FAILED(hr = AddHostItem()))
        return hr;
    if (FAILED(hr = engine_->AddTypeLib(LIBID_LumaroUIExt, 1, 0, 0)))
        return hr;

    hr = parser->ParseScriptText(source_.text.c_str(), nullptr, nullptr, nullptr, ScriptSourceCookie(source_), 0,
                                 SCRIPTTEXT_ISVISIBLE, nullptr, nullptr);
    if (FAILED(hr))
        return hr;
    // The text is kept only for a script without a path.
    if (!source_.path.empty())
        source_.text.clear();
    // Starting the engine runs the script's top-level code, so the functions are looked up only
    // afterwards.
    if (FAILED(hr = engine_->SetScriptState(SCRIPTSTATE_STARTED)))
        return hr;
    if (FAILED(hr = engine_->GetScriptDispatch(nullptr, &scriptDispatch_)))
        return hr;
    ResolveEntryPoints();
    return S_OK;
}

HRESULT ImportScript::AddHostItem()
{
    return engine_->AddNamedItem(L"host", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
}

void ImportScript::ResolveEntryPoints()
{
    const std::pair<const wchar_t*, DISPID*> entryPoints[] = {
        {L"Init", &init_}, {L"Uninit", &uninit_}, {L"IsImportable", &isImportable_}, {L"Import", &import_}};
    for (const auto& [name, dispId] : entryPoints) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        // A missing function is no error: its id becomes 0, which CallFunction skips.
        if (FAILED(scriptDispatch_->GetIDsOfNames(IID_NULL, names, 1, 0, dispId)))
            *dispId = 0;
    }
}

// Takes the arguments in the script's parameter order and reverses them in place, so the caller's
// array is left reversed: file name, type, object becomes object, type, file name.
HRESULT ImportScript::CallFunction(DISPID dispId, VARIANT* arguments, UINT count, VARIANT* result)
{
    if (dispId == 0 || !scriptDispatch_)
        return S_OK;
    // The dispatch convention holds arguments last first.
    std::reverse(arguments, arguments + count);
    DISPPARAMS parameters{arguments, nullptr, count, 0};
    return scriptDispatch_->Invoke(dispId, IID_NULL, 0, DISPATCH_METHOD, &parameters, result, nullptr, nullptr);
}

HRESULT ImportScript::Init()
{
    return CallFunction(init_, nullptr, 0, nullptr);
}

HRESULT ImportScript::Uninit()
{
    return CallFunction(uninit_, nullptr, 0, nullptr);
}

// The answer is written only when the function exists, succeeds and returns something convertible
// to a boolean. In the other cases *pf keeps its value, even where S_OK is returned, so the caller
// must set a default first.
HRESULT ImportScript::IsImportable(BSTR bstrFilename, LONG stype, VARIANT_BOOL* pf)
{
    if (isImportable_ == 0 || !scriptDispatch_)
        return S_OK;
    Variant arguments[] = {Variant(BstrView(bstrFilename)), Variant(stype)};
    // The file name is copied into a string variant; another type here means that the copy could
    // not be allocated.
    if (arguments[0].vt != VT_BSTR)
        return E_OUTOFMEMORY;
    Variant result;
    const HRESULT hr = CallFunction(isImportable_, arguments, 2, &result);
    if (FAILED(hr))
        return hr;
    Variant answer;
    if (SUCCEEDED(VariantChangeType(&answer, &result, 0, VT_BOOL)) && pf)
        *pf = answer.boolVal;
    return hr;
}

HRESULT ImportScript::Import(BSTR bstrFilename, LONG stype, IMediaImportObject* pobj)
{
    if (import_ == 0 || !scriptDispatch_)
        return S_OK;
    Variant arguments[] = {Variant(BstrView(bstrFilename)), Variant(stype), Variant(static_cast<IDispatch*>(pobj))};
    if (arguments[0].vt != VT_BSTR)
        return E_OUTOFMEMORY;
    return CallFunction(import_, arguments, 3, nullptr);
}
