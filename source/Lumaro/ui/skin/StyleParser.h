#pragma once
// The typed parser of skin attribute values: turns an attribute's text into the field of
// its type code (see PropertyType). Blank texts leave numeric and keyword fields as they
// were; badly formed numbers read what they can and never fail.
#include "idl/SkinAttributes.h"

#include <string>
#include <string_view>

class StyleParser {
public:
    // S_OK, or E_INVALIDARG for a type code outside the known ones. text may be null
    // (no text); string types then store an empty string.
    static HRESULT ParseValue(const wchar_t* text, LONG type, ResourceResolver* resolverA, ResourceResolver* resolverB,
                              void* field);

    // The decimal integer at the start of text (blanks, sign, digits), clamped to 32 bits;
    // 0 when there is none.
    static LONG ParseInteger(std::wstring_view text);
    // The decimal number at the start of text, read in the C locale; 0 when none.
    static float ParseFloat(std::wstring_view text);
    // "#RRGGBB" or "#AARRGGBB" as red in the lowest byte: the first character is skipped,
    // other characters than hex digits count as 0.
    static DWORD ParseColour(std::wstring_view text);
    // The path an image name stands for: asked of resolver A, then B; below a remote
    // skin, B's image or else A's base + "images/" + name. Empty when nobody knows it.
    static std::wstring ResolveImageSource(std::wstring_view name, ResourceResolver* resolverA,
                                           ResourceResolver* resolverB);
};

// A name read from a skin with every "\" turned into "/".
std::wstring SkinPathName(std::wstring_view name);
// The resolver's base, empty without a resolver.
std::wstring ResolverBase(ResourceResolver* resolver);
// Frees the task-memory string in *field and stores a copy of text (null when the copy
// cannot be made).
void StoreTaskString(wchar_t** field, std::wstring_view text);
