/*
 * Formats the id on first use and caches it. With an id of -1 the getter called first decides the
 * text for both.
 */
#include "medialib/didl/IdString.h"

const std::wstring& IdString::GetText() const
{
    if (!textSet) {
        text = id == -1 ? std::wstring() : std::to_wstring(id);
        textSet = true;
    }
    return text;
}

void IdString::CopyText(std::wstring& target) const
{
    if (!textSet) {
        text = std::to_wstring(id);
        textSet = true;
    }
    target = text;
}

void IdString::SetText(std::wstring_view value)
{
    text = value;
    textSet = true;
}
