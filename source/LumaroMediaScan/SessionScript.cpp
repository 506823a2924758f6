/*
 * Runs a session's optional import script and serves as its script site. Load takes the script's
 * text, such as ReadText returns, creates the script object with this site, calls its Init and
 * keeps it until Close calls Uninit and releases it. The engine asks GetItemInfo for the host
 * object, through which the script reaches the folders, the log and the database. That database is
 * whatever OpenDatabase left in database_, so it has to be opened before Load if Init is to find
 * it.
 */
#include "LumaroMediaScan/SessionScript.h"

#include "LumaroMediaScan/ImportScript.h"
#include "common/Folders.h"
#include "common/ScriptErrorLog.h"
#include "common/TraceLog.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/MemoryStream.h"
#include "platform/com/Stream.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Locale.h"
#include "platform/text/Utf.h"

#include <string_view>
#include <vector>

namespace {

// The caller owns the string and frees it. The length is passed along, so the text is not cut at a
// null character.
HRESULT NewBstr(const std::wstring& text, BSTR* result)
{
    if (!result)
        return E_POINTER;
    *result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *result ? S_OK : E_OUTOFMEMORY;
}

} // namespace

SessionScript::~SessionScript()
{
    // Only releases the script; Uninit is called by Close alone, so Close has to come first for
    // the script to get it.
    importScript_.Reset();
}

std::wstring SessionScript::ReadText(const std::wstring& path)
{
    ComPtr<IStream> file;
    std::vector<BYTE> bytes;
    HRESULT hr = SHCreateStreamOnFileW(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &file);
    if (SUCCEEDED(hr))
        hr = ReadWholeStream(file.Get(), &bytes);
    // The script is optional: only one that is there and cannot be read is told of.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        return {};
    if (FAILED(hr)) {
        GetTraceLog().Info2(L"Failed to open ", path.c_str());
        return {};
    }
    std::wstring text = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // An empty file therefore gives a single line break, while a missing or unreadable one gives
    // the empty text.
    if (!text.ends_with(L'\n'))
        text += L'\n';
    return text;
}

HRESULT SessionScript::OpenDatabase(const std::wstring& dataFolder)
{
    // Releases an earlier database first, so that a failed open does not leave the script working
    // on the old one.
    database_.Reset();
    const HRESULT hr = LumaroDatabase::Open(dataFolder, nullptr, &database_);
    if (FAILED(hr))
        GetTraceLog().Error(hr, L"Failed to open the scripting database");
    return hr;
}

HRESULT SessionScript::Load(const std::wstring& text, const std::wstring& path)
{
    // The old script gets its Uninit before the new one is created. It is gone even when the new
    // one then fails to load.
    Close();
    ComPtr<ImportScript> script;
    if (const HRESULT hr = ImportScript::CreateInstance(&script); FAILED(hr))
        return hr;
    if (const HRESULT hr = script->Load(Identity(), L"javascript", text, path); FAILED(hr)) {
        GetTraceLog().Error1(hr, L"The import script was not loaded", path.c_str());
        // A success code, so that a caller testing with FAILED carries on without a script.
        return S_FALSE;
    }
    // Kept before Init runs, so IsLoaded and ImportObject already answer for this script during
    // Init. What Init returns is not checked.
    importScript_ = script;
    importScript_->Init();
    return S_OK;
}

void SessionScript::Close()
{
    if (!importScript_)
        return;
    importScript_->Uninit();
    importScript_.Reset();
}

HRESULT SessionScript::GetLCID(LCID* lcid)
{
    if (!lcid)
        return E_POINTER;
    *lcid = GetUserDefaultLCID();
    return S_OK;
}

HRESULT SessionScript::GetItemInfo(LPCOLESTR name, DWORD returnMask, IUnknown** item, ITypeInfo** typeInfo)
{
    // Both outputs are cleared before any return, so a refused request or an unknown name leaves
    // no stray pointer with the engine.
    if (item)
        *item = nullptr;
    if (typeInfo)
        *typeInfo = nullptr;
    if (returnMask & SCRIPTINFO_ITYPEINFO)
        return TYPE_E_ELEMENTNOTFOUND;
    // No AddRef is needed here: a Release of this pointer answers 0 and frees nothing.
    if (item && name && EqualsIgnoringAsciiCase(std::wstring_view(name), std::wstring_view(L"host")))
        *item = Identity();
    return S_OK;
}

HRESULT SessionScript::GetDocVersionString(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT SessionScript::OnScriptTerminate(const VARIANT*, const EXCEPINFO*)
{
    return S_OK;
}

HRESULT SessionScript::OnStateChange(SCRIPTSTATE)
{
    return S_OK;
}

HRESULT SessionScript::OnScriptError(IActiveScriptError* error)
{
    return LogScriptError(error);
}

HRESULT SessionScript::OnEnterScript()
{
    return S_OK;
}

HRESULT SessionScript::OnLeaveScript()
{
    return S_OK;
}

HRESULT SessionScript::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = nullptr;
    return S_OK;
}

HRESULT SessionScript::EnableModeless(BOOL)
{
    return S_OK;
}

HRESULT SessionScript::QueryContinue()
{
    return S_OK;
}

HRESULT SessionScript::GetDocumentContextFromPosition(DWORD, ULONG, ULONG, IDebugDocumentContext**)
{
    return E_NOTIMPL;
}

HRESULT SessionScript::GetApplication(IDebugApplication32**)
{
    return E_NOTIMPL;
}

HRESULT SessionScript::GetRootApplicationNode(IDebugApplicationNode**)
{
    return E_NOTIMPL;
}

HRESULT SessionScript::OnScriptErrorDebug(IActiveScriptErrorDebug*, BOOL* enterDebugger,
                                          BOOL* callOnScriptErrorWhenContinuing)
{
    if (enterDebugger)
        *enterDebugger = FALSE;
    if (callOnScriptErrorWhenContinuing)
        *callOnScriptErrorWhenContinuing = TRUE;
    return S_OK;
}

HRESULT SessionScript::GetApplicationPath(BSTR* pbstr)
{
    return NewBstr(GetInstallPath(), pbstr);
}

HRESULT SessionScript::GetUserDataPath(BSTR* pbstr)
{
    return NewBstr(GetCommonDataFolder(), pbstr);
}

HRESULT SessionScript::get_database(ILumaroDatabase** ppDatabase)
{
    if (!ppDatabase)
        return E_POINTER;
    *ppDatabase = database_.Get();
    if (*ppDatabase)
        (*ppDatabase)->AddRef();
    return S_OK;
}

HRESULT SessionScript::alert(BSTR bstr)
{
    if (bstr)
        GetTraceLog().Info2(L"Lumaro Importer: ", bstr);
    return S_OK;
}
