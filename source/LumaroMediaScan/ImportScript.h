#pragma once
// The user's import script on the script engine: loaded once per run with the session
// as its site and named item "host", then asked through ILumaroMediaImport. Each of
// Init, Uninit, IsImportable and Import does nothing and answers S_OK when the script
// lacks the function. Script errors reach the site; a failing call returns its error.
// Releasing the last reference closes the engine.
#include "common/ScriptErrorLog.h"
#include "idl/LumaroMediaImport.h"
#include "platform/com/ComObject.h"
#include "platform/script/ActiveScript.h"

#include <string>

class ImportScript final : public ComObject<DispatchImpl<ILumaroMediaImport, LumaroMediaImportDispatch>> {
public:
    // The new object with one reference.
    static HRESULT CreateInstance(ImportScript** script);
    ~ImportScript() override;

    // Creates the engine named by language ("javascript"), gives it the site, the named
    // item "host" and LumaroUIExt's constants, parses and starts the text and resolves
    // the entry points. The first failure ends the load with its HRESULT; a syntax
    // error has been reported to the site by then. With a path, the kept text is
    // emptied after parsing and errors name the path.
    HRESULT Load(IUnknown* site, const wchar_t* language, const std::wstring& text, const std::wstring& path);

    HRESULT Init() override;
    HRESULT Uninit() override;
    // pf keeps its value when the call or the conversion to a boolean fails.
    HRESULT IsImportable(BSTR bstrFilename, LONG stype, VARIANT_BOOL* pf) override;
    HRESULT Import(BSTR bstrFilename, LONG stype, IMediaImportObject* pobj) override;

private:
    HRESULT AddHostItem();
    void ResolveEntryPoints();
    void CloseEngine();
    // Calls the script function dispId with arguments in script order.
    HRESULT CallFunction(DISPID dispId, VARIANT* arguments, UINT count, VARIANT* result);

    IUnknown* site_ = nullptr;
    ComPtr<IActiveScript> engine_;
    ScriptSource source_;
    ComPtr<IDispatch> scriptDispatch_;
    DISPID init_ = 0;
    DISPID uninit_ = 0;
    DISPID isImportable_ = 0;
    DISPID import_ = 0;
};
