/*
 * Runs an Active Scripting engine from creation to close. CreateEngine closes the previous engine,
 * makes the new one and gives it its site, named items and script texts before starting it. Only
 * then is the global object fetched and ResolveScriptMethods called, where a derived class can
 * look up member ids. A failure held in hr skips the remaining steps and closes the half-built
 * engine.
 */
#include "Lumaro/ui/pages/ScriptHost.h"

#include "Lumaro/ui/OsdEngine.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "platform/com/ClassFactory.h"

ScriptHost::~ScriptHost()
{
    CloseEngine();
}

void ScriptHost::CloseEngine()
{
    // The references into the engine go before Close, and script_ goes last because Close is
    // called through it.
    scriptDispatch_ = nullptr;
    parse_ = nullptr;
    if (script_)
        script_->Close();
    script_ = nullptr;
}

HRESULT ScriptHost::AddNamedItems()
{
    for (const wchar_t* name : {L"player", L"osd", L"settings", L"lumaro", L"status"}) {
        if (HRESULT hr = script_->AddNamedItem(name, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE); FAILED(hr))
            return hr;
    }
    return S_OK;
}

DISPID ScriptHost::LookUp(IDispatch* object, const wchar_t* name)
{
    DISPID id = 0;
    auto* names = const_cast<LPOLESTR>(name);
    // 0 doubles as the mark for a missing member, so one whose real id is 0 (DISPID_VALUE) counts
    // as missing too.
    if (!object || FAILED(object->GetIDsOfNames(IID_NULL, &names, 1, 0, &id)))
        return 0;
    return id;
}

HRESULT ScriptHost::CreateEngine(const wchar_t* language, const std::vector<PageScript>& scripts)
{
    // Copied first, so that running out of memory here leaves the running engine and its sources
    // as they were.
    std::vector<std::unique_ptr<ScriptSource>> kept;
    try {
        for (const PageScript& script : scripts)
            kept.push_back(std::make_unique<ScriptSource>(ScriptSource{script.text, script.sourceName}));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The old engine must close before scripts_ is replaced, since its cookies are the addresses
    // of those sources.
    CloseEngine();
    scripts_ = std::move(kept);

    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(language, &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IActiveScript::Iid, reinterpret_cast<void**>(&script_));
    if (SUCCEEDED(hr))
        hr = script_->QueryInterface(IActiveScriptParse::Iid, reinterpret_cast<void**>(&parse_));
    if (SUCCEEDED(hr))
        hr = parse_->InitNew();
    if (SUCCEEDED(hr))
        hr = script_->SetScriptSite(&engine_.Site());
    if (SUCCEEDED(hr))
        hr = AddNamedItems();
    if (SUCCEEDED(hr))
        script_->AddTypeLib(LIBID_LumaroUIExt, 1, 0, 0);
    for (std::size_t index = 0; SUCCEEDED(hr) && index < scripts_.size(); ++index) {
        ScriptSource& source = *scripts_[index];
        hr = parse_->ParseScriptText(source.text.c_str(), nullptr, nullptr, nullptr, ScriptSourceCookie(source), 0,
                                     SCRIPTTEXT_ISVISIBLE, nullptr, nullptr);
        if (SUCCEEDED(hr) && !source.path.empty())
            source.text.clear();
    }
    if (SUCCEEDED(hr))
        hr = script_->SetScriptState(SCRIPTSTATE_STARTED);
    if (SUCCEEDED(hr))
        hr = script_->GetScriptDispatch(nullptr, &scriptDispatch_);
    if (SUCCEEDED(hr))
        hr = ResolveScriptMethods();
    if (FAILED(hr))
        CloseEngine();
    return hr;
}
