/*
 * Keeps the namespace prefixes of one element scope in a small list searched from front to back.
 */
#include "medialib/store/import/ImportFrame.h"

#include <algorithm>

// Updating in place keeps a prefix from being listed twice, so RemovePrefix can stop at its first
// match.
void ImportFrame::SetPrefix(std::wstring_view prefix, std::int64_t uriId)
{
    for (Prefix& entry : prefixes) {
        if (entry.prefix == prefix) {
            entry.uriId = uriId;
            return;
        }
    }
    prefixes.push_back({std::wstring(prefix), uriId});
}

bool ImportFrame::RemovePrefix(std::wstring_view prefix)
{
    const auto found = std::find_if(prefixes.begin(), prefixes.end(),
                                    [prefix](const Prefix& entry) { return entry.prefix == prefix; });
    if (found == prefixes.end())
        return false;
    prefixes.erase(found);
    return true;
}

std::int64_t ImportFrame::FindPrefix(std::wstring_view prefix) const
{
    for (const Prefix& entry : prefixes) {
        if (entry.prefix == prefix)
            return entry.uriId;
    }
    return -1;
}
