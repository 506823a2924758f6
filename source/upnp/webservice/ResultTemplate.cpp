/*
 * Compiles a template into literal and value segments, then fills them from the node tree. Compile
 * adds the steps that the paths name to the tree and keeps plain pointers to them, so the tree
 * must outlive the segments and be filled before Evaluate runs. Evaluate joins the pieces in a
 * local text and appends it to the result at the end, so a value part without a value leaves the
 * result untouched.
 */
#include "upnp/webservice/ResultTemplate.h"

#include "upnp/webservice/Live365Token.h"
#include "upnp/webservice/TemplateFunctions.h"

#include <array>

namespace {

// The position of a name is cast straight to TemplateFunction, so this order must match the enum's
// values: "parseUnixDate" at index 3 is ParseUnixDate.
constexpr std::array<std::wstring_view, 7> kFunctionNames = {
    L"classFromMIME",        L"classFromSuffix", L"parseRFC822Date", L"parseUnixDate",
    L"parseDurationFromSec", L"live365auth",     L"xmlunescape",
};

TemplateFunction FunctionNamed(std::wstring_view name)
{
    for (std::size_t at = 0; at < kFunctionNames.size(); ++at) {
        if (kFunctionNames[at] == name)
            return static_cast<TemplateFunction>(at);
    }
    return TemplateFunction::None;
}

void AddCandidates(NodePathStep& root, NodePathStep* itemNode, std::wstring_view arguments,
                   std::vector<NodePathStep*>& candidates)
{
    while (true) {
        const std::size_t bar = arguments.find(L'|');
        // Without a further bar the length is npos, and substr then takes all that remains. Paths
        // that name no node are skipped, while the others keep their order, which is their
        // priority in Evaluate.
        if (NodePathStep* node = ResolveNodePath(root, itemNode, arguments.substr(0, bar)))
            candidates.push_back(node);
        if (bar == std::wstring_view::npos)
            return;
        arguments.remove_prefix(bar + 1);
    }
}

std::wstring_view TrimInPlace(std::wstring& value)
{
    constexpr std::wstring_view blanks = L" \t\r\n";
    const std::size_t last = value.find_last_not_of(blanks);
    // An all-blank value is emptied here, so the erase below has a real last character to count
    // from.
    if (last == std::wstring::npos) {
        value.clear();
        return value;
    }
    value.erase(last + 1);
    value.erase(0, value.find_first_not_of(blanks));
    return value;
}

}

void ResultTemplate::Compile(NodePathStep& root, NodePathStep* itemNode, std::wstring_view text,
                             std::vector<TemplateSegment>& segments)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(L'{', at);
        // "thumb_{./id}.jpg" gives the literal "thumb_", a value part for "./id" and the literal
        // ".jpg". When a brace stands right at the current position there is no literal to add.
        if (open != at) {
            const std::size_t end = open == std::wstring_view::npos ? text.size() : open;
            segments.push_back(TemplateSegment{std::wstring(text.substr(at, end - at)), {}, TemplateFunction::None});
            if (open == std::wstring_view::npos)
                return;
        }
        const std::size_t partStart = open + 1;
        const std::size_t close = text.find(L'}', partStart);
        // A part without a closing brace runs to the end of the template, and setting the position
        // there ends the loop.
        const std::size_t partEnd = close == std::wstring_view::npos ? text.size() : close;
        at = close == std::wstring_view::npos ? text.size() : close + 1;

        TemplateSegment segment;
        std::wstring_view arguments;
        if (text.substr(partStart, partEnd - partStart).starts_with(L'$')) {
            // Name and arguments are looked for up to the end of the whole template.
            const std::size_t paren = text.find(L'(', partStart);
            if (paren != std::wstring_view::npos) {
                segment.function = FunctionNamed(text.substr(partStart + 1, paren - partStart - 1));
                const std::size_t closeParen = text.find(L')', paren + 1);
                const std::size_t argumentsEnd = closeParen == std::wstring_view::npos ? text.size() : closeParen;
                arguments = text.substr(paren + 1, argumentsEnd - paren - 1);
            }
        } else {
            arguments = text.substr(partStart, partEnd - partStart);
        }
        if (!arguments.empty())
            AddCandidates(root, itemNode, arguments, segment.candidates);
        // A function without arguments is kept although it has no candidates; "{$live365auth()}"
        // depends on this.
        if (!segment.candidates.empty() || segment.function != TemplateFunction::None)
            segments.push_back(std::move(segment));
    }
}

void ResultTemplate::Evaluate(const std::vector<TemplateSegment>& segments, std::wstring& result)
{
    std::wstring text;
    for (const TemplateSegment& segment : segments) {
        if (segment.candidates.empty()) {
            if (segment.function == TemplateFunction::Live365Auth)
                text += Live365Token::Make(Live365Token::Seconds());
            else
                text += segment.text;
            continue;
        }
        // The view points into the candidate's own string, so that string must not change until
        // the value has been applied.
        std::wstring_view value;
        for (NodePathStep* candidate : segment.candidates) {
            value = TrimInPlace(candidate->value);
            if (!value.empty())
                break;
        }
        // Leaving here discards the literals gathered so far: with a blank "./id",
        // "thumb_{./id}.jpg" adds nothing rather than "thumb_.jpg".
        if (value.empty())
            return;
        TemplateFunctions::Apply(segment.function, value, text);
    }
    result += text;
}
