#pragma once
// The rules a page script gives for turning a web-service answer into media items
// (ILumaroWebServiceResultParsingInfo): a success check (a node and the text it must
// hold), item parsers (the node of one item and entries naming which property, property
// attribute or item attribute is filled from which value template in which node's
// context) and a search-criteria filter.
//
// A request compiles the rules when it starts (every path into one shared node-path
// tree, templates into segments, the filter into terms) and resets them when its parse
// ends; the node values and the item being gathered live here meanwhile, so one object
// serves one running request at a time. The private access interface hands the request
// the object itself.
#include "idl/UpnpAvTypes.h"
#include "idl/WebServiceParsingInfo.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/ComObject.h"
#include "upnp/webservice/NodePathStep.h"
#include "upnp/webservice/ResultTemplate.h"

#include <string>
#include <utility>
#include <vector>

class WebServiceResultParsingInfo;

struct IWebServiceParsingInfoAccess : IUnknown {
    static constexpr GUID Iid = MakeGuid("407528EF-3012-4D32-B8AC-ED74B167F36B");
    virtual WebServiceResultParsingInfo* Implementation() = 0;
};

struct AttributeRule {
    std::wstring name;
    std::vector<TemplateSegment> value;
};

struct PropertyRule {
    // "dc:title", "res", ...; empty for the rule of the item's own attributes.
    std::wstring name;
    std::vector<TemplateSegment> value;
    // Sorted by name (code-unit order).
    std::vector<AttributeRule> attributes;
    NodePathStep* context = nullptr;
};

// A property of the item being gathered: its rule, its value and the attributes kept
// (attribute rule index, value), in attribute-rule order.
struct CollectedProperty {
    std::size_t rule = 0;
    std::wstring value;
    std::vector<std::pair<std::size_t, std::wstring>> attributes;
};

struct ItemParserEntry {
    std::wstring propertyAndAttribute;
    std::wstring valueTemplate;
    std::wstring nodePath;
};

struct ItemParser {
    std::wstring itemPath;
    std::vector<ItemParserEntry> entries;
    // Compiled state.
    PropertyRule itemRule;
    NodePathStep* itemNode = nullptr;
    std::vector<PropertyRule> propertyRules;
    std::vector<CollectedProperty> collected;
};

class WebServiceResultParsingInfo final
        : public ComObject<DispatchImpl<ILumaroWebServiceResultParsingInfo, LumaroWebServiceResultParsingInfoDispatch>,
                           IWebServiceParsingInfoAccess> {
public:
    // E_POINTER for a null out pointer, E_OUTOFMEMORY when it cannot be made.
    static HRESULT CreateInstance(ILumaroWebServiceResultParsingInfo** info);
    // The object behind any of its interfaces; null for another object.
    static WebServiceResultParsingInfo* From(IUnknown* info);

    // A null text stores the empty text.
    HRESULT SetSuccessCheck(BSTR bstrPath, BSTR bstrValue) override;
    // Removes parsers from the end or appends empty ones; a negative count removes all.
    HRESULT SetItemParserCount(LONG cItem) override;
    // E_INVALIDARG for an index outside the parsers.
    HRESULT SetItemParserPath(LONG iParser, BSTR bstrPath) override;
    HRESULT AddItemParserEntry(LONG iParser, BSTR bstrPropAttrib, BSTR bstrValue, BSTR bstrNodePath) override;
    HRESULT SetFilter(BSTR bstrFilter) override;

    WebServiceResultParsingInfo* Implementation() override { return this; }

    // Builds the tree, rules and filter terms from the rules (after a Reset). A success
    // path without a leading "/" means no check; filter values of "contains" and
    // "doesNotContain" are lower-cased; a filter with a syntax error keeps the terms
    // before it.
    void Compile();
    // Discards everything Compile built.
    void Reset();
    // Whether the object passes the filter (no terms: it does).
    bool MatchesFilter(const MediaObject& object) const;

    NodePathStep& Root() { return root_; }
    NodePathStep* SuccessNode() const { return successNode_; }
    const std::wstring& SuccessValue() const { return successValue_; }
    std::vector<ItemParser>& Parsers() { return parsers_; }
    const std::vector<SearchCriterion>& FilterTerms() const { return filterTerms_; }

private:
    void CompileParser(ItemParser& parser);

    std::wstring successPath_;
    std::wstring successValue_;
    std::vector<ItemParser> parsers_;
    std::wstring filter_;
    NodePathStep root_;
    NodePathStep* successNode_ = nullptr;
    std::vector<SearchCriterion> filterTerms_;
};
