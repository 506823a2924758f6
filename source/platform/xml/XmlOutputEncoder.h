#pragma once
// Turns the writer's wide text into output bytes: escaping, replacement of characters
// XML cannot carry, and the output encoding (UTF-8 or UTF-16 little-endian).
#include <string>
#include <string_view>

enum class XmlEscape {
    None,
    Text, // & < >
    Attribute, // & < > "
};

class XmlOutputEncoder {
public:
    explicit XmlOutputEncoder(bool utf16) : utf16_(utf16) {}

    bool IsUtf16() const { return utf16_; }
    // Appends the encoded text to out. A surrogate pair held in two wide characters
    // becomes its character; what XML 1.0 cannot carry becomes U+FFFD.
    void Append(std::wstring_view text, XmlEscape escape, std::string& out);
    void AppendByteOrderMark(std::string& out) const;

private:
    // ASCII text in the output encoding.
    template <typename Ascii>
    void AppendAscii(std::basic_string_view<Ascii> ascii, std::string& out) const;
    // A character XML can carry, in the output encoding.
    void AppendCharacter(char32_t c, std::string& out) const;

    bool utf16_;
};
