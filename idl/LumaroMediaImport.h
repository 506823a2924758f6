#pragma once
// The import script's interface (type library LumaroUIExt): the scanner asks it
// whether a file is to be imported and lets it change the file's properties.
#include "idl/LumaroDatabase.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/DispatchTable.h"
#include "platform/com/Variant.h"

struct IMediaImportProperties;

// The import object through which the script reads and changes a file's properties:
// named string properties (upnp:class, dc:title, upnp:artist ...) with typed views.
// Dates travel as "%04d-%02d-%02d:%02d:%02d:%02d", durations as "%02d:%02d:%02d[.%07d]".
// A null property name gives E_INVALIDARG.
struct IMediaImportObject : IDispatch {
    static constexpr GUID Iid = MakeGuid("2FCB904C-31E3-4659-A699-268A751CA204");

    // The first record of the name, removed or not; empty when there is none.
    virtual HRESULT GetPropertyStringValue(BSTR bstrProp, BSTR* pbstr) = 0;
    virtual HRESULT GetPropertyDateValue(BSTR bstrProp, DATE* pdt) = 0;
    // 0 when the value is not a number.
    virtual HRESULT GetPropertyLongValue(BSTR bstrProp, LONG* pl) = 0;
    // Whole seconds.
    virtual HRESULT GetPropertyDurationValue(BSTR bstrProp, LONG* plSecond) = 0;
    // The records of the name that are not removed, in list order.
    virtual HRESULT GetProperties(BSTR bstrProp, IMediaImportProperties** ppProperties) = 0;
    // Change the first record of the name; nothing when there is none.
    virtual HRESULT ChangePropertyStringValue(BSTR bstrProp, BSTR bstrValue) = 0;
    virtual HRESULT ChangePropertyDateValue(BSTR bstrProp, DATE dtValue) = 0;
    virtual HRESULT ChangePropertyLongValue(BSTR bstrProp, LONG lValue) = 0;
    virtual HRESULT ChangePropertyDurationValue(BSTR bstrProp, LONG lSecond) = 0;
    // Marks every record of the name removed.
    virtual HRESULT RemoveProperty(BSTR bstrProp) = 0;
    virtual HRESULT get_coverart(BSTR* pbstr) = 0;
    virtual HRESULT put_coverart(BSTR bstr) = 0;
};

// The records of one name of an import object. An index below 0 or not below Count
// gives E_INVALIDARG.
struct IMediaImportProperties : IDispatch {
    static constexpr GUID Iid = MakeGuid("D62FD92C-1A05-4061-B475-6FF980CE0D79");

    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT GetStringValue(LONG iitem, BSTR* pbstr) = 0;
    virtual HRESULT GetDateValue(LONG iitem, DATE* pdt) = 0;
    virtual HRESULT GetLongValue(LONG iitem, LONG* pl) = 0;
    virtual HRESULT ChangeStringValue(LONG iitem, BSTR bstr) = 0;
    virtual HRESULT ChangeDateValue(LONG iitem, DATE dt) = 0;
    virtual HRESULT ChangeLongValue(LONG iitem, LONG l) = 0;
    // Appends a record of the collection's name to the import object and to the collection.
    virtual HRESULT AddStringValue(BSTR bstr) = 0;
    virtual HRESULT AddDateValue(DATE dt) = 0;
    virtual HRESULT AddLongValue(LONG l) = 0;
    // Marks the record removed and takes it out of the collection.
    virtual HRESULT Delete(LONG iitem) = 0;
};

struct ILumaroMediaImport : IDispatch {
    static constexpr GUID Iid = MakeGuid("AAAB9B8D-D05F-41C8-8C28-657DAA0C3704");

    virtual HRESULT Init() = 0;
    virtual HRESULT Uninit() = 0;
    // stype is the file's SuffixType.
    virtual HRESULT IsImportable(BSTR bstrFilename, LONG stype, VARIANT_BOOL* pf) = 0;
    virtual HRESULT Import(BSTR bstrFilename, LONG stype, IMediaImportObject* pobj) = 0;
};

// The import script's named item "host": the program and data folders (each ending in
// "/"), the library's scripting database (null when it could not be opened) and alert.
struct ILumaroMediaImportHost : IDispatch {
    static constexpr GUID Iid = MakeGuid("69BCE7DC-10D6-43C5-B1E3-48BACC786ADD");

    virtual HRESULT GetApplicationPath(BSTR* pbstr) = 0;
    virtual HRESULT GetUserDataPath(BSTR* pbstr) = 0;
    virtual HRESULT get_database(ILumaroDatabase** ppDatabase) = 0;
    virtual HRESULT alert(BSTR bstr) = 0;
};

inline constexpr DispatchEntry LumaroMediaImportDispatch[] = {
    DispatchMethod<&ILumaroMediaImport::Init>(L"Init", 1),
    DispatchMethod<&ILumaroMediaImport::Uninit>(L"Uninit", 2),
    DispatchMethod<&ILumaroMediaImport::IsImportable>(L"IsImportable", 3),
    DispatchMethod<&ILumaroMediaImport::Import>(L"Import", 4),
};

// alert's entry: a script's null (or nothing) reaches it as a null text, which the
// plain conversion to a BSTR would refuse.
constexpr DispatchEntry HostAlertEntry()
{
    DispatchEntry entry = DispatchMethod<&ILumaroMediaImportHost::alert>(L"alert", 4);
    entry.invoke = [](IDispatch* target, DispatchCall& call) {
        const VARIANT* argument = nullptr;
        if (const HRESULT hr = call.Fetch(0, &argument); FAILED(hr))
            return hr;
        auto* host = static_cast<ILumaroMediaImportHost*>(target);
        if (!argument || argument->vt == VT_NULL || argument->vt == VT_EMPTY)
            return host->alert(nullptr);
        Variant text;
        if (FAILED(VariantChangeType(&text, argument, 0, VT_BSTR))) {
            call.SetArgumentError(0);
            return DISP_E_TYPEMISMATCH;
        }
        return host->alert(text.bstrVal);
    };
    return entry;
}

inline constexpr DispatchEntry LumaroMediaImportHostDispatch[] = {
    DispatchMethod<&ILumaroMediaImportHost::GetApplicationPath>(L"GetApplicationPath", 1),
    DispatchMethod<&ILumaroMediaImportHost::GetUserDataPath>(L"GetUserDataPath", 2),
    DispatchPropertyGet<&ILumaroMediaImportHost::get_database>(L"database", 3),
    HostAlertEntry(),
};

inline constexpr DispatchEntry MediaImportObjectDispatch[] = {
    DispatchMethod<&IMediaImportObject::GetPropertyStringValue>(L"GetPropertyStringValue", 1),
    DispatchDateMethod<&IMediaImportObject::GetPropertyDateValue>(L"GetPropertyDateValue", 2),
    DispatchMethod<&IMediaImportObject::GetPropertyLongValue>(L"GetPropertyLongValue", 3),
    DispatchMethod<&IMediaImportObject::GetPropertyDurationValue>(L"GetPropertyDurationValue", 4),
    DispatchMethod<&IMediaImportObject::GetProperties>(L"GetProperties", 5),
    DispatchMethod<&IMediaImportObject::ChangePropertyStringValue>(L"ChangePropertyStringValue", 6),
    DispatchMethod<&IMediaImportObject::ChangePropertyDateValue>(L"ChangePropertyDateValue", 7),
    DispatchMethod<&IMediaImportObject::ChangePropertyLongValue>(L"ChangePropertyLongValue", 8),
    DispatchMethod<&IMediaImportObject::ChangePropertyDurationValue>(L"ChangePropertyDurationValue", 9),
    DispatchMethod<&IMediaImportObject::RemoveProperty>(L"RemoveProperty", 10),
    DispatchPropertyGet<&IMediaImportObject::get_coverart>(L"coverart", 11),
    DispatchPropertyPut<&IMediaImportObject::put_coverart>(L"coverart", 11),
};

inline constexpr DispatchEntry MediaImportPropertiesDispatch[] = {
    DispatchPropertyGet<&IMediaImportProperties::get_Count>(L"Count", 1),
    DispatchMethod<&IMediaImportProperties::GetStringValue>(L"GetStringValue", 2),
    DispatchDateMethod<&IMediaImportProperties::GetDateValue>(L"GetDateValue", 3),
    DispatchMethod<&IMediaImportProperties::GetLongValue>(L"GetLongValue", 4),
    DispatchMethod<&IMediaImportProperties::ChangeStringValue>(L"ChangeStringValue", 5),
    DispatchMethod<&IMediaImportProperties::ChangeDateValue>(L"ChangeDateValue", 6),
    DispatchMethod<&IMediaImportProperties::ChangeLongValue>(L"ChangeLongValue", 7),
    DispatchMethod<&IMediaImportProperties::AddStringValue>(L"AddStringValue", 8),
    DispatchMethod<&IMediaImportProperties::AddDateValue>(L"AddDateValue", 9),
    DispatchMethod<&IMediaImportProperties::AddLongValue>(L"AddLongValue", 10),
    DispatchMethod<&IMediaImportProperties::Delete>(L"Delete", 11),
};
