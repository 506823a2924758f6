/*
 * Walks an XML answer along the node tree that Compile built and hands over a MediaObject when an
 * item element closes. startElement moves current_ down and chooses the item parser, characters
 * fills the current node, and endElement evaluates the rules bound to that node before it moves
 * current_ up again. The tree, its texts and the collected properties belong to the parsing info,
 * so it must stay compiled until the parse is over.
 */
#include "upnp/webservice/WebServiceResponseHandler.h"

#include "medialib/didl/MediaClass.h"
#include "upnp/transport/RemoteAddressDecision.h"

namespace {

constexpr std::wstring_view kFlashProtocolInfo = L"http-get:*:application/x-shockwave-flash:*";

}

WebServiceResponseHandler::WebServiceResponseHandler(WebServiceResultParsingInfo& info, WebServiceItemSink& sink)
        : info_(info),
          sink_(sink),
          current_(&info.Root())
{}

HRESULT WebServiceResponseHandler::startElement(const wchar_t*, int, const wchar_t*, int, const wchar_t* qualifiedName,
                                                int qualifiedLength, ISAXAttributes* attributes)
{
    if (depth_ > 0) {
        ++depth_;
        return S_OK;
    }
    NodePathStep* step = current_->FindChild(
        NodePathStep::Element, std::wstring_view(qualifiedName, static_cast<std::size_t>(qualifiedLength)));
    // An element outside the tree starts a skipped subtree. For <x><y/></x> with x unknown, depth_
    // runs 1, 2, 1, 0 while current_ stays on the parent of x.
    if (!step) {
        depth_ = 1;
        return S_OK;
    }
    current_ = step;
    int count = 0;
    if (attributes && SUCCEEDED(attributes->getLength(&count))) {
        for (int at = 0; at < count; ++at) {
            const wchar_t* name = nullptr;
            int nameLength = 0;
            const wchar_t* value = nullptr;
            int valueLength = 0;
            if (FAILED(attributes->getLocalName(at, &name, &nameLength))
                || FAILED(attributes->getValue(at, &value, &valueLength)))
                continue;
            // Elements are looked up by qualified name but attributes by local name, so the prefix
            // of an attribute plays no part.
            NodePathStep* attribute = current_->FindChild(
                NodePathStep::Attribute, std::wstring_view(name, static_cast<std::size_t>(nameLength)));
            if (!attribute)
                continue;
            attribute->value.assign(value, static_cast<std::size_t>(valueLength));
            // An attribute's value is complete at once, so this check need not wait for an end
            // tag.
            if (attribute == info_.SuccessNode() && attribute->value != info_.SuccessValue())
                return E_FAIL;
        }
    }
    // Tested only while no item is open, so an item node nested in another item starts no second
    // parser. When parsers share a node, the first one takes it.
    if (!active_) {
        for (ItemParser& parser : info_.Parsers()) {
            if (parser.itemNode == current_) {
                active_ = &parser;
                active_->collected.clear();
                break;
            }
        }
    }
    return S_OK;
}

HRESULT WebServiceResponseHandler::characters(const wchar_t* text, int length)
{
    // SAX may deliver one text in several pieces, hence the append. Text of skipped elements is
    // dropped, or it would end up in the value of the node above them.
    if (depth_ == 0)
        current_->value.append(text, static_cast<std::size_t>(length));
    return S_OK;
}

HRESULT WebServiceResponseHandler::endElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int)
{
    if (depth_ > 0) {
        --depth_;
        return S_OK;
    }
    if (active_) {
        bool matched = false;
        // Runs before BuildItem, so that rules whose context is the item node itself still reach
        // the item.
        CollectEndedRules(matched);
        bool built = false;
        if (current_ == active_->itemNode) {
            BuildItem();
            active_->collected.clear();
            active_ = nullptr;
            built = true;
        }
        // Values are cleared only after the rules and the item have read them. Otherwise a
        // repeated element would append its text to that of the one before.
        if (built || matched)
            current_->ClearValues();
    }
    if (current_ == info_.SuccessNode() && current_->value != info_.SuccessValue())
        return E_FAIL;
    if (current_->parent)
        current_ = current_->parent;
    return S_OK;
}

void WebServiceResponseHandler::CollectEndedRules(bool& matched)
{
    for (std::size_t index = 0; index < active_->propertyRules.size(); ++index) {
        PropertyRule& rule = active_->propertyRules[index];
        if (rule.context != current_)
            continue;
        // Set even if the rule yields nothing, so that endElement clears the node all the same.
        matched = true;
        CollectedProperty property;
        property.rule = index;
        ResultTemplate::Evaluate(rule.value, property.value);
        for (std::size_t attribute = 0; attribute < rule.attributes.size(); ++attribute) {
            std::wstring value;
            ResultTemplate::Evaluate(rule.attributes[attribute].value, value);
            if (!value.empty())
                property.attributes.emplace_back(attribute, std::move(value));
        }
        // An empty value with at least one filled attribute is still kept; a property with neither
        // is dropped.
        if (!property.value.empty() || !property.attributes.empty())
            active_->collected.push_back(std::move(property));
    }
}

void WebServiceResponseHandler::BuildItem()
{
    auto object = std::make_unique<MediaObject>();
    object->SetRestricted(TRUE);
    object->SetSearchable(FALSE);
    object->SetContainer(false);
    // Stays false unless a class property was collected. When there are several, the last one
    // decides.
    bool classed = false;
    for (const CollectedProperty& property : active_->collected) {
        const PropertyRule& rule = active_->propertyRules[property.rule];
        if (rule.name == L"upnp:class") {
            object->upnpClass.SetText(property.value);
            object->SetContainer(MediaClass::IsPrefixOf(property.value, L"object.container"));
            classed = true;
            continue;
        }
        if (rule.name == L"res") {
            bool flash = false;
            for (const auto& [attribute, value] : property.attributes)
                flash = flash || (rule.attributes[attribute].name == L"protocolInfo" && value == kFlashProtocolInfo);
            // Drops this resource only; the item and its other properties are still listed.
            if (flash)
                continue;
        }
        // The answer's addresses are the web's: an item whose resource may not be opened
        // is not listed, and art that may not be is left out.
        if ((rule.name == L"res" || rule.name == L"upnp:albumArtURI") && !property.value.empty()
            && !IsRemoteAddressUsable(property.value, L"Web service item")) {
            if (rule.name == L"res")
                return;
            continue;
        }
        auto element = std::make_unique<MediaElement>();
        element->name.SetText(rule.name);
        element->value.SetText(property.value);
        for (const auto& [attribute, value] : property.attributes)
            element->AddAttribute(rule.attributes[attribute].name, value);
        object->AddElement(std::move(element));
    }
    if (!classed) {
        object->upnpClass.SetText(L"object.item");
        object->SetContainer(false);
    }
    // The element name depends on the class, so it is set after all properties have been seen.
    object->name.SetText(object->IsContainer() ? L"container" : L"item");
    // The item's own attributes are not collected on the way but evaluated here, when the item
    // node ends; empty results are left out.
    for (const AttributeRule& attribute : active_->itemRule.attributes) {
        std::wstring value;
        ResultTemplate::Evaluate(attribute.value, value);
        if (!value.empty())
            object->AddAttribute(attribute.name, value);
    }
    // An object the filter refuses is destroyed on return.
    if (info_.MatchesFilter(*object))
        sink_.OnItem(std::move(object));
}
