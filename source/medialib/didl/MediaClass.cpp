/*
 * Matches dotted class names case-sensitively, at segment borders only.
 */
#include "medialib/didl/MediaClass.h"

namespace MediaClass {

bool IsPrefixOf(std::wstring_view className, std::wstring_view classPrefix)
{
    if (!className.starts_with(classPrefix))
        return false;
    // Equal sizes are settled first, keeping the index in range.
    return className.size() == classPrefix.size() || className[classPrefix.size()] == L'.';
}

}
