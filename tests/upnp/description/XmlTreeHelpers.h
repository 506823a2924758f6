#pragma once
// A parsed document as a plain tree, read through the library's DOM, for the
// description tests. Nothing here asserts.
#include <map>
#include <string>
#include <vector>

namespace description_test {

struct XmlElement {
    std::string name;
    std::string namespaceUri;
    std::map<std::string, std::string> attributes;
    // The element's own text nodes, joined.
    std::string text;
    std::vector<XmlElement> children;

    // The first child of that name; an empty element when none.
    const XmlElement& Child(const std::string& childName) const;
    std::vector<std::string> ChildNames() const;
};

// The document element of UTF-8 bytes parsed by the DOM; false when not well-formed.
bool ParseXml(const std::string& bytes, XmlElement* root);

}
