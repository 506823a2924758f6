#pragma once
// The import script of a session and everything the script sees of it: the session's
// script site and its named item "host" (program and data folders, the scripting
// database, alert). The site is part of the session and is not reference-counted:
// AddRef and Release answer 0 and never free it, so Close must end the script
// before the session goes. A script that is missing, does not parse or fails leaves the
// session importing as without one.
#include "idl/LumaroMediaImport.h"
#include "platform/com/ComObject.h"
#include "platform/script/ActiveScript.h"

#include <string>

class SessionScript final
        : public ComObject<DispatchImpl<ILumaroMediaImportHost, LumaroMediaImportHostDispatch>, IActiveScriptSite,
                           IActiveScriptSiteWindow, IActiveScriptSiteInterruptPoll, IActiveScriptSiteDebug32> {
public:
    SessionScript() = default;
    ~SessionScript() override;

    // Reads the UTF-8 file whole and ends the text with a line break. The empty text
    // when there is no such file; when one is there and cannot be read, logs
    // "Failed to open " with the path and leaves the text empty.
    static std::wstring ReadText(const std::wstring& path);

    // Opens the scripting database over the data folder and the thread's store; a
    // failure is logged and leaves "host.database" null.
    HRESULT OpenDatabase(const std::wstring& dataFolder);
    // Creates the script object and loads the text ("javascript"); when that succeeds,
    // keeps it and calls its Init. S_FALSE when the load failed (logged; no script runs);
    // a failure only when the object could not be created: the session then ends.
    HRESULT Load(const std::wstring& text, const std::wstring& path);
    // Calls Uninit of a loaded script and releases it, which closes its engine.
    void Close();
    bool IsLoaded() const { return importScript_ != nullptr; }
    // The loaded script for the metadata reader; null while none is loaded.
    ILumaroMediaImport* ImportObject() const { return importScript_.Get(); }

    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }

    HRESULT GetLCID(LCID* lcid) override;
    // "host" in any case gives the host interface; a request for type information
    // TYPE_E_ELEMENTNOTFOUND; any other name S_OK and null.
    HRESULT GetItemInfo(LPCOLESTR name, DWORD returnMask, IUnknown** item, ITypeInfo** typeInfo) override;
    HRESULT GetDocVersionString(BSTR* version) override;
    HRESULT OnScriptTerminate(const VARIANT* result, const EXCEPINFO* exception) override;
    HRESULT OnStateChange(SCRIPTSTATE state) override;
    HRESULT OnScriptError(IActiveScriptError* error) override;
    HRESULT OnEnterScript() override;
    HRESULT OnLeaveScript() override;

    HRESULT GetWindow(HWND* window) override;
    HRESULT EnableModeless(BOOL enable) override;

    // The script is never interrupted.
    HRESULT QueryContinue() override;

    // There is no debugger: errors go to OnScriptError.
    HRESULT GetDocumentContextFromPosition(DWORD sourceContext, ULONG characterOffset, ULONG characterCount,
                                           IDebugDocumentContext** context) override;
    HRESULT GetApplication(IDebugApplication32** application) override;
    HRESULT GetRootApplicationNode(IDebugApplicationNode** node) override;
    HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug* error, BOOL* enterDebugger,
                               BOOL* callOnScriptErrorWhenContinuing) override;

    // Each path ends with "/".
    HRESULT GetApplicationPath(BSTR* pbstr) override;
    HRESULT GetUserDataPath(BSTR* pbstr) override;
    // One reference added; null when the database could not be opened.
    HRESULT get_database(ILumaroDatabase** ppDatabase) override;
    // Writes "Lumaro Importer: " + text to the log (no desktop to show a box on);
    // nothing for a null text.
    HRESULT alert(BSTR bstr) override;

private:
    ComPtr<ILumaroDatabase> database_;
    ComPtr<ILumaroMediaImport> importScript_;
};
