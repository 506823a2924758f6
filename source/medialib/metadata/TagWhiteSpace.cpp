/*
 * Trims a tag text in place at both ends; one made only of white space becomes empty.
 */
#include "medialib/metadata/TagWhiteSpace.h"

void TrimWhiteSpace(std::wstring& text)
{
    static constexpr wchar_t kWhiteSpace[] = L" \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::wstring::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(kWhiteSpace) + 1);
    text.erase(0, first);
}
