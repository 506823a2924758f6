#pragma once
// The rules by which a web-service answer becomes media items (type library
// LumaroUIExt): a success check, item parsers with their entries, and a filter.
#include "platform/com/DispatchTable.h"

struct ILumaroWebServiceResultParsingInfo : IDispatch {
    static constexpr GUID Iid = MakeGuid("6061084C-D93A-441B-AA26-D97EF4E6DD3D");

    virtual HRESULT SetSuccessCheck(BSTR bstrPath, BSTR bstrValue) = 0;
    virtual HRESULT SetItemParserCount(LONG cItem) = 0;
    virtual HRESULT SetItemParserPath(LONG iParser, BSTR bstrPath) = 0;
    virtual HRESULT AddItemParserEntry(LONG iParser, BSTR bstrPropAttrib, BSTR bstrValue, BSTR bstrNodePath) = 0;
    virtual HRESULT SetFilter(BSTR bstrFilter) = 0;
};

inline constexpr DispatchEntry LumaroWebServiceResultParsingInfoDispatch[] = {
    DispatchMethod<&ILumaroWebServiceResultParsingInfo::SetSuccessCheck>(L"SetSuccessCheck", 1),
    DispatchMethod<&ILumaroWebServiceResultParsingInfo::SetItemParserCount>(L"SetItemParserCount", 2),
    DispatchMethod<&ILumaroWebServiceResultParsingInfo::SetItemParserPath>(L"SetItemParserPath", 3),
    DispatchMethod<&ILumaroWebServiceResultParsingInfo::AddItemParserEntry>(L"AddItemParserEntry", 4),
    DispatchMethod<&ILumaroWebServiceResultParsingInfo::SetFilter>(L"SetFilter", 5),
};
