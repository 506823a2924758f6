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

const wchar_t* EscapeOf(char32_t c, XmlEscape escape)
{
    if (escape == XmlEscape::None)
        return nullptr;
    switch (c) {
    case U'&':
        return L"&amp;";
    case U'<':
        return L"&lt;";
    case U'>':
        return L"&gt;";
    case U'"':
        return escape == XmlEscape::Attribute ? L"&quot;" : nullptr;
    default:
        return nullptr;
    }
}
}

void XmlOutputEncoder::Append(std::wstring_view text, XmlEscape escape, std::string& out)
{
    scratch_.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        if (!IsXmlChar(c))
            c = 0xFFFD;
        if (const wchar_t* entity = EscapeOf(c, escape))
            scratch_ += entity;
        else
            scratch_ += static_cast<wchar_t>(c);
    }
    if (!utf16_) {
        out += WideToUtf8(scratch_);
        return;
    }
    WideToUtf16(scratch_, scratch16_);
    for (char16_t unit : scratch16_) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

void XmlOutputEncoder::AppendByteOrderMark(std::string& out) const
{
    out += utf16_ ? std::string("\xFF\xFE", 2) : std::string("\xEF\xBB\xBF", 3);
}
