/*
 * Puts the scripting host's interface over a ScriptCore: calls are checked against the engine's
 * state and thread, then handed to the core, which holds the heap, the site and the parsed blocks.
 * InitNew has to come first, because it opens the heap the other calls depend on; SetScriptState
 * then starts the waiting blocks. Closing is final, as InitNew refuses a closed engine.
 */
#include "platform/script/ScriptEngine.h"

#include "platform/com/ClassFactory.h"
#include "platform/script/ScriptCore.h"

#include <algorithm>
#include <mutex>

HRESULT RegisterScriptEngine()
{
    // The first call's result is kept, so a failed registration is returned again and not retried.
    static std::once_flag once;
    static HRESULT registered = E_FAIL;
    std::call_once(once, [] {
        ComPtr<ClassFactory<ScriptEngine>> factory = MakeComObject<ClassFactory<ScriptEngine>>();
        DWORD cookie = 0;
        registered = factory ? CoRegisterClassObject(CLSID_LumaroScriptEngine, factory.Get(), CLSCTX_INPROC_SERVER,
                                                     REGCLS_MULTIPLEUSE, &cookie)
                             : E_OUTOFMEMORY;
        if (SUCCEEDED(registered))
            registered = RegisterProgID(L"javascript", CLSID_LumaroScriptEngine);
    });
    return registered;
}

ScriptEngine::ScriptEngine() : core_(std::make_shared<ScriptCore>())
{}

ScriptEngine::~ScriptEngine()
{
    // Dispatch wrappers may still share the core, so the heap is closed here and not left to the
    // last reference. This also runs after an explicit Close, so the core's Close has to bear a
    // second call.
    core_->Close();
}

HRESULT ScriptEngine::CheckUsable() const
{
    if (closed_ || state_ == SCRIPTSTATE_UNINITIALIZED || !core_->IsUsable())
        return E_UNEXPECTED;
    return S_OK;
}

void ScriptEngine::ChangeState(SCRIPTSTATE state)
{
    if (state_ == state)
        return;
    // Stored before the site is told, so a site that asks for the state inside OnStateChange gets
    // the new one.
    state_ = state;
    if (IActiveScriptSite* site = core_->Site())
        site->OnStateChange(state);
}

HRESULT ScriptEngine::InitNew()
{
    // CheckUsable cannot serve here, since it rejects the uninitialized state this call requires.
    if (closed_ || state_ != SCRIPTSTATE_UNINITIALIZED)
        return E_UNEXPECTED;
    if (!core_->Open())
        return E_OUTOFMEMORY;
    // Reached only with an open heap; after a failure the state is unchanged and InitNew may be
    // called again.
    ChangeState(SCRIPTSTATE_INITIALIZED);
    return S_OK;
}

HRESULT ScriptEngine::SetScriptSite(IActiveScriptSite* site)
{
    if (HRESULT hr = CheckUsable(); FAILED(hr))
        return hr;
    if (!site)
        return E_POINTER;
    if (core_->Site())
        return E_UNEXPECTED;
    core_->SetSite(site);
    return S_OK;
}

HRESULT ScriptEngine::SetScriptState(SCRIPTSTATE state)
{
    if (HRESULT hr = CheckUsable(); FAILED(hr))
        return hr;
    switch (state) {
    case SCRIPTSTATE_STARTED:
    case SCRIPTSTATE_CONNECTED:
        // The state changes before the blocks run, so code parsed from inside one of them already
        // counts as running and is not queued.
        ChangeState(state);
        core_->RunPendingBlocks();
        return S_OK;
    case SCRIPTSTATE_DISCONNECTED:
        ChangeState(state);
        return S_OK;
    case SCRIPTSTATE_CLOSED:
        return Close();
    default:
        return state == state_ ? S_OK : E_NOTIMPL;
    }
}

HRESULT ScriptEngine::GetScriptState(SCRIPTSTATE* state)
{
    if (HRESULT hr = CheckUsable(); FAILED(hr))
        return hr;
    if (!state)
        return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT ScriptEngine::Close()
{
    if (closed_ || !core_->IsUsable())
        return E_UNEXPECTED;
    // The site hears of the change while the core is still open; closed_ is set before the core
    // shuts down, so calls arriving during the release are refused.
    ChangeState(SCRIPTSTATE_CLOSED);
    closed_ = true;
    core_->Close();
    return S_OK;
}

HRESULT ScriptEngine::AddNamedItem(LPCOLESTR name, DWORD)
{
    if (HRESULT hr = CheckUsable(); FAILED(hr))
        return hr;
    if (!name || !*name)
        return E_INVALIDARG;
    HRESULT hr = core_->AddNamedItem(name);
    // Only names the core accepted are kept, because GetScriptDispatch answers for these alone.
    if (SUCCEEDED(hr))
        namedItems_.emplace_back(name);
    return hr;
}

HRESULT ScriptEngine::AddTypeLib(REFGUID libid, DWORD major, DWORD minor, DWORD)
{
    if (HRESULT hr = CheckUsable(); FAILED(hr))
        return hr;
    return core_->AddTypeLibrary(libid, static_cast<WORD>(major), static_cast<WORD>(minor));
}

HRESULT ScriptEngine::GetScriptDispatch(LPCOLESTR itemName, IDispatch** dispatch)
{
    if (HRESULT hr = CheckUsable(); FAILED(hr))
        return hr;
    if (!dispatch)
        return E_POINTER;
    *dispatch = nullptr;
    // Every item shares the one global scope.
    if (itemName && std::find(namedItems_.begin(), namedItems_.end(), itemName) == namedItems_.end())
        return E_INVALIDARG;
    // A null name skips the lookup and also gets the global object.
    return core_->GlobalDispatch(dispatch);
}

HRESULT ScriptEngine::ParseScriptText(LPCOLESTR code, LPCOLESTR, IUnknown*, LPCOLESTR, DWORD_PTR sourceContextCookie,
                                      ULONG startingLineNumber, DWORD, VARIANT* result, EXCEPINFO* exception)
{
    if (HRESULT hr = CheckUsable(); FAILED(hr))
        return hr;
    if (result)
        VariantInit(result);
    if (exception)
        *exception = EXCEPINFO{};
    // Null code is parsed as an empty block. In the initialized or disconnected state the block
    // waits for the next start.
    return core_->ParseBlock(code ? code : L"", sourceContextCookie, startingLineNumber, IsRunning());
}
