/*
 * Rewrites the text in one pass, byte by byte, with a small state machine that tells text, tags
 * and quoted attribute values apart. Only bytes in a tag outside quotes are lowered, so URLs and
 * titles keep their case. Ampersands and high bytes are handled alike in all three states.
 */
#include "medialib/metadata/playlists/DecodeXmlEntities.h"

#include "platform/com/AsciiCase.h"

#include <algorithm>
#include <cstdio>

namespace {

// How far past an ampersand a reference is looked for.
constexpr std::size_t kLookAhead = 100;

bool IsDecimal(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHex(char c)
{
    return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the bytes after an ampersand form a reference that XML knows.
bool StartsReference(std::string_view after)
{
    after = after.substr(0, kLookAhead);
    // Compared with case, as XML does: "&AMP;" is no reference and becomes "&amp;AMP;".
    for (std::string_view entity : {"amp;", "apos;", "quot;", "lt;", "gt;"}) {
        if (after.starts_with(entity))
            return true;
    }
    if (!after.starts_with('#'))
        return false;
    std::size_t digits = 1;
    bool (*isDigit)(char) = IsDecimal;
    if (after.size() > 1 && after[1] == 'x') {
        digits = 2;
        isDigit = IsHex;
    }
    // At least one digit and a closing semicolon are required. For "#x41;" digits is 2 and end is
    // 4, where the ";" stands; "#;" fails because end equals digits.
    const std::size_t end =
        std::find_if_not(after.begin() + static_cast<std::ptrdiff_t>(digits), after.end(), isDigit) - after.begin();
    return end > digits && end < after.size() && after[end] == ';';
}

} // namespace

std::string DecodeXmlEntities(std::string_view text, bool utf8)
{
    enum class State { Text, Tag, Quoted };
    State state = State::Text;
    char quote = 0;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (state) {
        case State::Text:
            if (c == '<')
                state = State::Tag;
            break;
        case State::Tag:
            if (c == '>') {
                state = State::Text;
            } else if (c == '"' || c == '\'') {
                state = State::Quoted;
                // Remembered so that the other kind of quote inside the value does not end it.
                quote = c;
            } else {
                c = LowerAscii(c);
            }
            break;
        case State::Quoted:
            if (c == quote)
                state = State::Tag;
            break;
        }
        // char may be signed, so the comparison with 0x80 needs the unsigned value. Byte 0xE9 is
        // written as "&#x00e9;".
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&' && !StartsReference(text.substr(i + 1))) {
            out += "&amp;";
        } else if (byte >= 0x80 && !utf8) {
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#x%04x;", byte);
            out += reference;
        } else {
            out.push_back(c);
        }
    }
    return out;
}
