#pragma once
// A text of the object model that may also carry the id of the database row it
// came from (a Name, Uri, Value or Class id, or the Edge id of an object).
#include <cstdint>
#include <string>
#include <string_view>

class IdString {
public:
    // The text. When none was set, the id in signed decimal (an id of -1 gives the
    // empty text), which is kept as the text from then on, even if the id changes.
    const std::wstring& GetText() const;
    // As GetText, except that an unset text with the id -1 gives "-1".
    void CopyText(std::wstring& target) const;
    // Marks the text as set; the id stays as it is.
    void SetText(std::wstring_view value);

    // Formatting the id fills the text of a const object, so both are mutable.
    mutable std::wstring text;
    mutable bool textSet = false;
    std::int64_t id = -1;
};
