/*
 * Splits a path at its slashes, keeps the components that count on a stack of views into the
 * caller's text, and joins them again: "/a/./b//../c" becomes "/a/c".
 */
#include "common/LexicalPath.h"

#include <vector>

std::wstring LexicalCanonicalPath(std::wstring_view path)
{
    std::vector<std::wstring_view> components;
    std::size_t position = 0;
    // The last component sets position to size + 1, which ends the loop; an empty path makes one
    // harmless pass.
    while (position <= path.size()) {
        std::size_t end = path.find(L'/', position);
        if (end == std::wstring_view::npos)
            end = path.size();
        const std::wstring_view component = path.substr(position, end - position);
        if (component == L"..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != L".") {
            components.push_back(component);
        }
        position = end + 1;
    }
    std::wstring canonical;
    const bool absolute = path.starts_with(L'/');
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (absolute || i > 0)
            canonical += L'/';
        canonical += components[i];
    }
    // When nothing is left of an absolute path, as with "/a/..", the root must still come out.
    if (canonical.empty() && absolute)
        canonical = L"/";
    return canonical;
}
