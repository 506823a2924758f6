/*
 * Encodes wide text as UTF-8 or UTF-16 bytes appended to the caller's string. Append alternates
 * between copying a run of plain ASCII and handling the single character that ended it, which is
 * joined from surrogates, checked, then escaped or encoded.
 */
#include "platform/xml/XmlOutputEncoder.h"

#include "platform/text/Utf.h"

namespace {
bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

const char* EscapeOf(char32_t c, XmlEscape escape)
{
    if (escape == XmlEscape::None)
        return nullptr;
    switch (c) {
    case U'&':
        return "&amp;";
    case U'<':
        return "&lt;";
    case U'>':
        return "&gt;";
    case U'"':
        return escape == XmlEscape::Attribute ? "&quot;" : nullptr;
    default:
        return nullptr;
    }
}

// An ASCII character that goes out as it stands: an XML character that needs no escape.
bool IsPlainAscii(wchar_t c, XmlEscape escape)
{
    // This must agree with EscapeOf and IsXmlChar: a character let through here is copied without
    // passing either of them.
    if (c >= 0x80 || (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD))
        return false;
    if (escape == XmlEscape::None)
        return true;
    return c != L'&' && c != L'<' && c != L'>' && (c != L'"' || escape != XmlEscape::Attribute);
}
}

// Runs of plain ASCII are copied in one step; every other character is taken alone.
void XmlOutputEncoder::Append(std::wstring_view text, XmlEscape escape, std::string& out)
{
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && IsPlainAscii(text[end], escape))
            ++end;
        AppendAscii(text.substr(i, end - i), out);
        if (end == text.size())
            return;
        // The run may be empty, but the character at end is always consumed below, so each pass
        // moves forward.
        i = end;
        char32_t c = static_cast<char32_t>(text[i++]);
        if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(static_cast<char32_t>(text[i]))) {
            // For the pair D83D DE00, 0x3D shifted by 10 gives 0xF400, adding 0x200 gives 0xF600,
            // and adding 0x10000 gives U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i]) - 0xDC00);
            ++i;
        }
        // A surrogate without its partner is still in the D800 to DFFF range here, so it is
        // replaced too, as are control characters other than tab, line feed and carriage return.
        if (!IsXmlChar(c))
            c = 0xFFFD;
        if (const char* entity = EscapeOf(c, escape))
            AppendAscii(std::string_view(entity), out);
        else
            AppendCharacter(c, out);
    }
}

template <typename Ascii>
void XmlOutputEncoder::AppendAscii(std::basic_string_view<Ascii> ascii, std::string& out) const
{
    const std::size_t start = out.size();
    // The string grows once for the whole run and is then filled through the pointer. In UTF-16
    // each ASCII character takes two bytes, the low byte first and then a zero.
    out.resize(start + ascii.size() * (utf16_ ? 2 : 1));
    char* p = out.data() + start;
    for (const Ascii c : ascii) {
        *p++ = static_cast<char>(c);
        if (utf16_)
            *p++ = 0;
    }
}

void XmlOutputEncoder::AppendCharacter(char32_t c, std::string& out) const
{
    if (!utf16_) {
        char bytes[4];
        out.append(bytes, PutUtf8(bytes, c));
        return;
    }
    char16_t units[2];
    const char16_t* const end = PutUtf16(units, c);
    for (const char16_t* unit = units; unit != end; ++unit) {
        // Low byte first, whatever the byte order of the machine.
        out += static_cast<char>(*unit & 0xFF);
        out += static_cast<char>(*unit >> 8);
    }
}

void XmlOutputEncoder::AppendByteOrderMark(std::string& out) const
{
    out += utf16_ ? std::string("\xFF\xFE", 2) : std::string("\xEF\xBB\xBF", 3);
}
