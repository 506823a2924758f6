#pragma once
// A web-service answer as a whole document (type library LumaroUIExt).
#include "platform/com/DispatchTable.h"
#include "platform/xml/XmlDom.h"

struct ISearchResultXML : IDispatch {
    static constexpr GUID Iid = MakeGuid("ADB7B714-01C9-422E-A32A-238699BF62B9");

    virtual HRESULT GetXMLDoc(IXMLDOMDocument** ppxdoc) = 0;
};

inline constexpr DispatchEntry SearchResultXmlDispatch[] = {
    DispatchMethod<&ISearchResultXML::GetXMLDoc>(L"GetXMLDoc", 0x64),
};
