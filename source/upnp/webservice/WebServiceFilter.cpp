// The filter test of the web-service parsing info: the compiled search-criteria terms,
// in postfix order, evaluated against a finished item.
#include "common/TextEncoders.h"
#include "medialib/didl/MediaClass.h"
#include "upnp/webservice/WebServiceResultParsingInfo.h"

namespace {

// Without an attribute name the element alone is enough; with one, only the first element found
// for the property is asked for it.
bool Exists(const MediaObject& object, const SearchCriterion& term)
{
    const MediaElement* element = object.FindElement(term.property);
    if (!element)
        return false;
    return term.attribute.empty() || element->FindAttribute(term.attribute) != nullptr;
}

// Ordering is by lower-cased text, not by number, so "10" counts as less than "9".
bool Compare(UpnpSearchOperator op, std::wstring_view value, const std::wstring& wanted)
{
    const std::wstring lower = ToLowerText(value);
    switch (op) {
    case usoEqual:
        return lower == ToLowerText(wanted);
    case usoNotEqual:
        return lower != ToLowerText(wanted);
    case usoLess:
        return lower < ToLowerText(wanted);
    case usoLessOrEqual:
        return lower <= ToLowerText(wanted);
    case usoGreater:
        return lower > ToLowerText(wanted);
    case usoGreaterOrEqual:
        return lower >= ToLowerText(wanted);
    // The wanted text is used as it stands in both containment tests, because Compile has already
    // lower-cased it.
    case usoContains:
        return lower.find(wanted) != std::wstring::npos;
    case usoDoesNotContain:
        return lower.find(wanted) == std::wstring::npos;
    default:
        return false;
    }
}

bool TermHolds(const MediaObject& object, const SearchCriterion& term)
{
    switch (term.op) {
    case usoDerivedFrom:
        return MediaClass::IsPrefixOf(object.upnpClass.GetText(), term.value);
    case usoExists:
        return Exists(object, term);
    case usoExistsFalse:
        return !Exists(object, term);
    case usoEqual:
    case usoNotEqual:
    case usoLess:
    case usoLessOrEqual:
    case usoGreater:
    case usoGreaterOrEqual:
    case usoContains:
    case usoDoesNotContain:
        break;
    default:
        return false;
    }
    // One matching element is enough. With the values "a" and "b", "not equal to a" holds through
    // "b"; an object without the property fails here even for the negative operators.
    for (const std::unique_ptr<MediaElement>& element : object.elements) {
        if (element->name.GetText() != term.property)
            continue;
        std::wstring_view value = element->value.GetText();
        if (!term.attribute.empty()) {
            const MediaAttribute* attribute = element->FindAttribute(term.attribute);
            if (!attribute)
                continue;
            value = attribute->GetValue();
        }
        if (Compare(term.op, value, term.value))
            return true;
    }
    return false;
}

}

bool WebServiceResultParsingInfo::MatchesFilter(const MediaObject& object) const
{
    if (filterTerms_.empty())
        return true;
    // Operands push their result, and a term without an operator is a link that replaces the top
    // two results by one. For true, false, AND, true, OR the stack goes from [true, false] to
    // [false], then [false, true] and finally [true].
    std::vector<bool> stack;
    for (const SearchCriterion& term : filterTerms_) {
        if (term.op != usoNone) {
            stack.push_back(TermHolds(object, term));
            continue;
        }
        // A link that lacks two operands is passed over, so back() is not read from an empty
        // stack.
        if (stack.size() < 2)
            continue;
        const bool right = stack.back();
        stack.pop_back();
        const bool left = stack.back();
        stack.back() = term.link == uloAnd ? (left && right) : term.link == uloOr ? (left || right) : false;
    }
    // If operands are left without a link, the first result decides.
    return !stack.empty() && stack.front();
}
