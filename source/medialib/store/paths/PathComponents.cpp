/*
 * Cuts a path into index components that are views into the given text, so that text must outlive
 * them.
 */
#include "medialib/store/paths/PathComponents.h"

std::vector<std::wstring_view> SplitPathComponents(std::wstring_view path)
{
    std::vector<std::wstring_view> components;
    if (!path.starts_with(L'/')) {
        if (!path.empty())
            components.push_back(path);
        return components;
    }
    components.push_back(path.substr(0, 1));
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find(L'/', start);
        if (end == std::wstring_view::npos)
            end = path.size();
        // "/m//a" gives "/", "m" and "a": the empty stretch has end equal to start.
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}
