#pragma once
// The faces through which scripts read a DOM: every node (document and element
// included) and every node list or attribute map answers IDispatch with the read side of
// the DOM under its usual names. Nodes reached from a script come back as script objects
// too; a member a node's kind does not have (getAttribute on a text node,
// documentElement on an element) answers DISP_E_MEMBERNOTFOUND.
#include "platform/com/DispatchTable.h"

struct IDomNodeScript : IDispatch {
    static constexpr GUID Iid = MakeGuid("6B4C1E0A-3D2F-4A87-9E15-2C7B8D40F3A1");

    virtual HRESULT get_nodeName(BSTR* name) = 0;
    virtual HRESULT ScriptNodeType(LONG* type) = 0;
    virtual HRESULT ScriptParentNode(IDispatch** parent) = 0;
    virtual HRESULT ScriptChildNodes(IDispatch** children) = 0;
    virtual HRESULT ScriptFirstChild(IDispatch** child) = 0;
    virtual HRESULT ScriptNextSibling(IDispatch** sibling) = 0;
    virtual HRESULT ScriptAttributes(IDispatch** attributes) = 0;
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT get_nodeTypedValue(VARIANT* value) = 0;
    virtual HRESULT get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT get_prefix(BSTR* prefix) = 0;
    virtual HRESULT get_baseName(BSTR* name) = 0;
    virtual HRESULT ScriptSelectNodes(BSTR expression, IDispatch** nodes) = 0;
    virtual HRESULT ScriptSelectSingleNode(BSTR expression, IDispatch** node) = 0;
    virtual HRESULT ScriptGetAttribute(BSTR name, VARIANT* value) = 0;
    virtual HRESULT ScriptDocumentElement(IDispatch** element) = 0;
};

inline constexpr DispatchEntry DomNodeScriptDispatch[] = {
    DispatchPropertyGet<&IDomNodeScript::get_nodeName>(L"nodeName", 1),
    DispatchPropertyGet<&IDomNodeScript::ScriptNodeType>(L"nodeType", 2),
    DispatchPropertyGet<&IDomNodeScript::ScriptParentNode>(L"parentNode", 3),
    DispatchPropertyGet<&IDomNodeScript::ScriptChildNodes>(L"childNodes", 4),
    DispatchPropertyGet<&IDomNodeScript::ScriptFirstChild>(L"firstChild", 5),
    DispatchPropertyGet<&IDomNodeScript::ScriptNextSibling>(L"nextSibling", 6),
    DispatchPropertyGet<&IDomNodeScript::ScriptAttributes>(L"attributes", 7),
    DispatchPropertyGet<&IDomNodeScript::get_text>(L"text", 8),
    DispatchPropertyGet<&IDomNodeScript::get_nodeTypedValue>(L"nodeTypedValue", 9),
    DispatchPropertyGet<&IDomNodeScript::get_namespaceURI>(L"namespaceURI", 10),
    DispatchPropertyGet<&IDomNodeScript::get_prefix>(L"prefix", 11),
    DispatchPropertyGet<&IDomNodeScript::get_baseName>(L"baseName", 12),
    DispatchMethod<&IDomNodeScript::ScriptSelectNodes>(L"selectNodes", 13),
    DispatchMethod<&IDomNodeScript::ScriptSelectSingleNode>(L"selectSingleNode", 14),
    DispatchMethod<&IDomNodeScript::ScriptGetAttribute>(L"getAttribute", 15),
    DispatchPropertyGet<&IDomNodeScript::ScriptDocumentElement>(L"documentElement", 16),
};

struct IDomNodeListScript : IDispatch {
    static constexpr GUID Iid = MakeGuid("0E93A7C5-58B1-4F6D-A2C4-7D19E6B0358F");

    virtual HRESULT ScriptItem(LONG index, IDispatch** node) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT ScriptNextNode(IDispatch** node) = 0;
    virtual HRESULT reset() = 0;
};

inline constexpr DispatchEntry DomNodeListScriptDispatch[] = {
    DispatchMethod<&IDomNodeListScript::ScriptItem>(L"item", DISPID_VALUE),
    DispatchPropertyGet<&IDomNodeListScript::get_length>(L"length", 1),
    DispatchMethod<&IDomNodeListScript::ScriptNextNode>(L"nextNode", 2),
    DispatchMethod<&IDomNodeListScript::reset>(L"reset", 3),
};

// The script face of a DOM object, whose reference it takes over (null gives null);
// S_FALSE with null passes through.
template <class Interface>
HRESULT ScriptFaceOf(HRESULT hr, Interface* object, IDispatch** face)
{
    if (!face)
        return E_POINTER;
    *face = nullptr;
    if (FAILED(hr) || !object)
        return hr;
    const HRESULT asked = object->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(face));
    object->Release();
    return FAILED(asked) ? asked : hr;
}
