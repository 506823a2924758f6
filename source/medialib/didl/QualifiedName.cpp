/*
 * Both parts are views into the caller's text, which must outlive them.
 */
#include "medialib/didl/QualifiedName.h"

QualifiedName SplitQualifiedName(std::wstring_view name)
{
    const size_t colon = name.find(L':');
    if (colon == std::wstring_view::npos)
        return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}
