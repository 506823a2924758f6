#pragma once
// Value templates of the web-service parsing rules: literal text mixed with "{path}",
// "{path1|path2}" (the first candidate with a non-blank value) and "{$function(paths)}".
// Compile turns a template into segments that point straight into the node-path tree;
// Evaluate reads the node values gathered so far. A template whose value part finds no
// non-blank candidate gives nothing at all when it has more than one segment, so a
// half-filled text ("thumb_.jpg") never comes out.
#include "upnp/webservice/NodePathStep.h"

#include <string>
#include <string_view>
#include <vector>

enum class TemplateFunction : int {
    None = -1,
    ClassFromMime = 0,
    ClassFromSuffix = 1,
    ParseRfc822Date = 2,
    ParseUnixDate = 3,
    ParseDurationFromSec = 4,
    Live365Auth = 5,
    XmlUnescape = 6,
};

// A literal run (no candidates) or a value part (at least one candidate).
struct TemplateSegment {
    std::wstring text;
    std::vector<NodePathStep*> candidates;
    TemplateFunction function = TemplateFunction::None;
};

namespace ResultTemplate {

// Appends the segments of the text; paths resolve against the root and the item node
// (null when the rule has none). A value part that resolves to no node and names no
// function is dropped.
void Compile(NodePathStep& root, NodePathStep* itemNode, std::wstring_view text,
             std::vector<TemplateSegment>& segments);
// Appends the value; trims the candidates' node values in place.
void Evaluate(const std::vector<TemplateSegment>& segments, std::wstring& result);

}
