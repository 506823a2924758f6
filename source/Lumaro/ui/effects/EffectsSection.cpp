#include "Lumaro/ui/effects/EffectsSection.h"

#include "Lumaro/ui/effects/EffectList.h"
#include "common/TraceLog.h"
#include "idl/OSDScreenMode.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/xml/XmlDom.h"

#include <optional>
#include <string>

namespace {

// The text, or none when it is absent or empty.
std::optional<std::wstring> NonEmpty(const Bstr& text)
{
    return text.empty() ? std::nullopt : std::optional<std::wstring>(text.view());
}

const wchar_t* TextOrNull(const std::optional<std::wstring>& text)
{
    return text ? text->c_str() : nullptr;
}

HRESULT DefineEffect(Theme& theme, IXMLDOMElement* element, const EffectExtensions& extensions, IUnknown* host,
                     ResourceResolver* resolverA, ResourceResolver* resolverB)
{
    Bstr baseName, nameSpace, prefix;
    if (HRESULT hr = element->get_baseName(&baseName); FAILED(hr))
        return hr;
    element->get_namespaceURI(&nameSpace);
    element->get_prefix(&prefix);
    Variant idValue;
    std::optional<std::wstring> id;
    if (element->getAttribute(L"id", &idValue) == S_OK && idValue.vt == VT_BSTR)
        id = std::wstring(BstrView(idValue.bstrVal));
    const std::optional<std::wstring> space = NonEmpty(nameSpace);

    const std::wstring elementName(baseName.view());
    ThemeEffectEntry* entry = theme.AddEffect(elementName.c_str(), TextOrNull(space), TextOrNull(id));
    if (!entry)
        return E_OUTOFMEMORY;
    if (!entry->effect) {
        if (baseName.view() == L"effect" && !space) {
            ComPtr<EffectList> list = MakeComObject<EffectList>();
            if (list) {
                list->SetTheme(&theme);
                entry->effect = list;
            }
        } else {
            ComPtr<IEffect> made;
            if (SUCCEEDED(extensions.CreateEffect(elementName.c_str(), TextOrNull(space), host, &made)))
                entry->effect = std::move(made);
        }
        if (!entry->effect) {
            theme.RemoveEffect(entry);
            std::wstring line = L"Effect " + id.value_or(L"") + L" ";
            if (!prefix.empty())
                line += std::wstring(prefix.view()) + L":";
            line += elementName + L" (" + space.value_or(L"") + L") cannot be created";
            GetTraceLog().Info(line.c_str());
            return S_OK;
        }
    }
    return entry->effect->LoadParameters(element, resolverA, resolverB);
}

} // namespace

HRESULT ParseEffectsSection(Theme& theme, IXMLDOMElement* section, LONG displayMode, const EffectExtensions& extensions,
                            IUnknown* host, ResourceResolver* resolverA, ResourceResolver* resolverB)
{
    if (displayMode == osmXcard || !section)
        return S_OK;
    ComPtr<IXMLDOMNode> node;
    if (section->get_firstChild(&node) != S_OK)
        return S_OK;
    while (node) {
        ComPtr<IXMLDOMElement> element;
        DOMNodeType type = NODE_INVALID;
        if (FAILED(node->get_nodeType(&type)) || type != NODE_ELEMENT
            || FAILED(node->QueryInterface(IXMLDOMElement::Iid, reinterpret_cast<void**>(&element))))
            return S_OK;
        if (HRESULT hr = DefineEffect(theme, element.Get(), extensions, host, resolverA, resolverB); FAILED(hr))
            return hr;
        ComPtr<IXMLDOMNode> next;
        if (node->get_nextSibling(&next) != S_OK)
            return S_OK;
        node = std::move(next);
    }
    return S_OK;
}
