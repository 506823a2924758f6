#pragma once
// The import script's interface (type library LumaroUIExt): the scanner asks it
// whether a file is to be imported and lets it change the file's properties.
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

// The import object through which the script reads and changes the properties.
struct IMediaImportObject;

struct ILumaroMediaImport : IDispatch {
    static constexpr GUID Iid = MakeGuid("AAAB9B8D-D05F-41C8-8C28-657DAA0C3704");

    virtual HRESULT Init() = 0;
    virtual HRESULT Uninit() = 0;
    // stype is the file's SuffixType.
    virtual HRESULT IsImportable(BSTR bstrFilename, LONG stype, VARIANT_BOOL* pf) = 0;
    virtual HRESULT Import(BSTR bstrFilename, LONG stype, IMediaImportObject* pobj) = 0;
};
