/*
 * Keeps the rules of a script as text and compiles them into the node tree, property rules and
 * filter terms that the response handler works with. The text setters only store, so a change
 * takes effect at the next Compile, which first discards the earlier build. Compiled rules point
 * at nodes of the shared tree and are valid only until the next Reset.
 */
#include "upnp/webservice/WebServiceResultParsingInfo.h"

#include "avvocab/UpnpSearchCriteria.h"
#include "common/TextEncoders.h"

#include <algorithm>
#include <new>

namespace {

std::wstring TextOf(BSTR text)
{
    return text ? std::wstring(text) : std::wstring();
}

// Keeps the attributes sorted: lower_bound finds either the entry or the place to insert it. The
// reference holds only until the next insertion into the same rule.
AttributeRule& FindOrInsertAttribute(PropertyRule& rule, const std::wstring& name)
{
    auto at = std::lower_bound(
        rule.attributes.begin(), rule.attributes.end(), name,
        [](const AttributeRule& attribute, const std::wstring& wanted) { return attribute.name < wanted; });
    if (at != rule.attributes.end() && at->name == name)
        return *at;
    return *rule.attributes.insert(at, AttributeRule{name, {}});
}

}

HRESULT WebServiceResultParsingInfo::CreateInstance(ILumaroWebServiceResultParsingInfo** info)
{
    if (!info)
        return E_POINTER;
    ComPtr<WebServiceResultParsingInfo> made = MakeComObject<WebServiceResultParsingInfo>();
    if (!made)
        return E_OUTOFMEMORY;
    *info = made.Detach();
    return S_OK;
}

WebServiceResultParsingInfo* WebServiceResultParsingInfo::From(IUnknown* info)
{
    ComPtr<IWebServiceParsingInfoAccess> access;
    if (!info
        || FAILED(
            info->QueryInterface(IWebServiceParsingInfoAccess::Iid, reinterpret_cast<void**>(access.GetAddressOf()))))
        return nullptr;
    // The reference taken by QueryInterface is released on return, so the caller must keep the
    // object alive while using the pointer.
    return access->Implementation();
}

HRESULT WebServiceResultParsingInfo::SetSuccessCheck(BSTR bstrPath, BSTR bstrValue)
{
    successPath_ = TextOf(bstrPath);
    successValue_ = TextOf(bstrValue);
    return S_OK;
}

HRESULT WebServiceResultParsingInfo::SetItemParserCount(LONG cItem)
{
    // Clamped before the cast, since a negative count would turn into a huge unsigned size.
    // Parsers that remain keep their path and entries.
    parsers_.resize(static_cast<std::size_t>(std::max<LONG>(cItem, 0)));
    return S_OK;
}

HRESULT WebServiceResultParsingInfo::SetItemParserPath(LONG iParser, BSTR bstrPath)
{
    if (iParser < 0 || static_cast<std::size_t>(iParser) >= parsers_.size())
        return E_INVALIDARG;
    parsers_[static_cast<std::size_t>(iParser)].itemPath = TextOf(bstrPath);
    return S_OK;
}

HRESULT WebServiceResultParsingInfo::AddItemParserEntry(LONG iParser, BSTR bstrPropAttrib, BSTR bstrValue,
                                                        BSTR bstrNodePath)
{
    if (iParser < 0 || static_cast<std::size_t>(iParser) >= parsers_.size())
        return E_INVALIDARG;
    parsers_[static_cast<std::size_t>(iParser)].entries.push_back(
        ItemParserEntry{TextOf(bstrPropAttrib), TextOf(bstrValue), TextOf(bstrNodePath)});
    return S_OK;
}

HRESULT WebServiceResultParsingInfo::SetFilter(BSTR bstrFilter)
{
    filter_ = TextOf(bstrFilter);
    return S_OK;
}

void WebServiceResultParsingInfo::Reset()
{
    successNode_ = nullptr;
    // Path and entries of each parser stay, so Compile can run again; the node pointers are
    // dropped together with the nodes.
    for (ItemParser& parser : parsers_) {
        parser.itemRule = PropertyRule{};
        parser.itemNode = nullptr;
        parser.propertyRules.clear();
        parser.collected.clear();
    }
    root_.children.clear();
    root_.value.clear();
    filterTerms_.clear();
}

void WebServiceResultParsingInfo::Compile()
{
    Reset();
    if (successPath_.starts_with(L'/'))
        successNode_ = ResolveNodePath(root_, nullptr, successPath_);
    for (ItemParser& parser : parsers_)
        CompileParser(parser);
    if (!filter_.empty()) {
        UpnpSearchCriteria::ParseText(filter_, filterTerms_);
        // Only containment terms are lowered here, once per request; for the other comparisons
        // Compare lowers the wanted text itself.
        for (SearchCriterion& term : filterTerms_) {
            if (term.op == usoContains || term.op == usoDoesNotContain)
                term.value = ToLowerText(term.value);
        }
    }
}

void WebServiceResultParsingInfo::CompileParser(ItemParser& parser)
{
    // Resolved first, because the context paths and templates below are resolved against the item
    // node.
    parser.itemNode = ResolveNodePath(root_, nullptr, parser.itemPath);
    for (const ItemParserEntry& entry : parser.entries) {
        // A null context equals no node that ends, so CollectEndedRules passes over such a rule.
        NodePathStep* context =
            entry.nodePath.empty() ? nullptr : ResolveNodePath(root_, parser.itemNode, entry.nodePath);
        // "res@size" splits into "res" and "size", "dc:title" is a property without an attribute,
        // and "@id" has no property and so goes to the item's own rule.
        const std::size_t at = entry.propertyAndAttribute.find(L'@');
        const std::wstring property = entry.propertyAndAttribute.substr(0, at);
        const std::wstring attribute =
            at == std::wstring::npos ? std::wstring() : entry.propertyAndAttribute.substr(at + 1);

        PropertyRule* target = &parser.itemRule;
        if (!property.empty()) {
            // An attribute entry joins the last rule if that has the same property: "res" followed
            // by "res@size" fills one element, while a second plain "res" starts another. Entry
            // order therefore matters.
            const bool reuse =
                !attribute.empty() && !parser.propertyRules.empty() && parser.propertyRules.back().name == property;
            if (!reuse)
                parser.propertyRules.push_back(PropertyRule{property, {}, {}, nullptr});
            target = &parser.propertyRules.back();
            // The latest entry's context replaces the one set by earlier entries of the same rule.
            target->context = context;
        }
        // A property without an attribute fills the element's text; other entries fill an
        // attribute.
        std::vector<TemplateSegment>& segments =
            !property.empty() && attribute.empty() ? target->value : FindOrInsertAttribute(*target, attribute).value;
        ResultTemplate::Compile(root_, parser.itemNode, entry.valueTemplate, segments);
    }
}
