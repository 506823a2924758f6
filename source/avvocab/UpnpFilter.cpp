/*
 * Turns a Filter text into element and attribute pairs and back, leaving commas and their escapes
 * to UpnpCsv.
 */
#include "avvocab/UpnpFilter.h"

#include "avvocab/UpnpCsv.h"

namespace UpnpFilter {
HRESULT Parse(std::wstring_view text, std::vector<UpnpFilterEntry>& list)
{
    list.clear();
    if (text.empty())
        return S_OK;
    for (std::wstring& entry : UpnpCsv::Split(text)) {
        // Only the first "@" cuts: "a@b@c" gives element "a" and attribute "b@c".
        std::size_t at = entry.find(L'@');
        if (at == std::wstring::npos)
            list.push_back(UpnpFilterEntry{std::move(entry), {}});
        else
            list.push_back(UpnpFilterEntry{entry.substr(0, at), entry.substr(at + 1)});
    }
    return S_OK;
}

std::wstring Format(const std::vector<UpnpFilterEntry>& list)
{
    std::vector<std::wstring> entries;
    entries.reserve(list.size());
    // An empty attribute drops the "@", so a parsed "res@" is written back as "res".
    for (const UpnpFilterEntry& entry : list)
        entries.push_back(entry.attribute.empty() ? entry.element : entry.element + L'@' + entry.attribute);
    return UpnpCsv::Join(entries);
}
}
