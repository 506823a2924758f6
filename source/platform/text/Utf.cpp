/*
 * Converts between UTF-8, UTF-16 and wide strings, where a wide character holds a whole code
 * point. Each public conversion pairs a Next function, which decodes one code point and advances
 * the index, with a Put function, which encodes it and returns the new write position; Convert
 * drives the two over the text. Ill-formed input never stops a conversion: the decoders answer
 * U+FFFD and move on by at least one unit, so the loop ends.
 */
#include "platform/text/Utf.h"
#include "platform/text/WellFormedWide.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

// Code points run to 0x10FFFF, without the surrogates 0xD800 to 0xDFFF, which have meaning only as
// UTF-16 halves.
bool IsScalarValue(std::uint32_t c)
{
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// Reads one code point at text[i] and advances i. On ill-formed input only the
// maximal subpart is consumed (at least one byte), so the next call starts at
// the first byte that could not continue the sequence.
char32_t NextFromUtf8(std::string_view text, std::size_t& i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;

    std::size_t trailing = 0;
    // The allowed range of the next trailing byte. Some leads narrow it for the first one: E0 80
    // is rejected at 80, so E0 gives one U+FFFD and 80 is then read afresh as another.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // shorter forms are overlong
        else if (lead == 0xED)
            high = 0x9F; // D800..DFFF are surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        // Covers stray trailing bytes, C0 and C1, which could only begin overlong forms, and F5
        // upwards.
        return ReplacementCharacter;
    }

    for (; trailing > 0; --trailing) {
        if (i == text.size())
            return ReplacementCharacter;
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < low || b > high)
            return ReplacementCharacter;
        // The narrowed range holds for the first trailing byte only; later ones may be anything
        // from 80 to BF.
        low = 0x80;
        high = 0xBF;
        // Each trailing byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

char32_t NextFromUtf16(std::u16string_view text, std::size_t& i)
{
    const char16_t unit = text[i++];
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    // A high surrogate joins only with a low one right after it: D83D DE00 gives 0x10000 + 0xF400
    // + 0x200 = 0x1F600. Otherwise the unit alone is replaced and the following one is read
    // normally.
    if (unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        const char16_t low = text[i++];
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    return ReplacementCharacter;
}

char32_t NextFromWide(std::wstring_view text, std::size_t& i)
{
    const auto c = static_cast<std::uint32_t>(text[i++]);
    return IsScalarValue(c) ? c : ReplacementCharacter;
}

} // namespace

// Writes one to four bytes without a bounds check or a NUL; the caller provides the room and
// passes a valid code point.
char* PutUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

char16_t* PutUtf16(char16_t* out, char32_t c)
{
    if (c < 0x10000) {
        *out++ = static_cast<char16_t>(c);
    } else {
        // The remaining 20 bits split into two tens: 0x1F600 leaves 0xF600, giving D83D and DE00.
        c -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    return out;
}

namespace {

wchar_t* PutWide(wchar_t* out, char32_t c)
{
    *out++ = static_cast<wchar_t>(c);
    return out;
}

// Sizes `out` for the worst case (`maxOutPerIn` output units per input unit),
// converts, then trims to what was written.
template <typename Out, typename In, typename Next, typename Put>
void Convert(In text, std::size_t maxOutPerIn, Out& out, Next next, Put put)
{
    // The put functions write through a raw pointer with no check, so maxOutPerIn must be a true
    // upper bound, replacements included.
    out.resize(text.size() * maxOutPerIn);
    auto* const begin = out.data();
    auto* p = begin;
    for (std::size_t i = 0; i < text.size();) {
        // ASCII needs neither decoding nor encoding, and most text is mostly ASCII.
        const auto unit = static_cast<std::uint32_t>(text[i]);
        // A char with its top bit set is far above 0x80 after the cast, whether char is signed or
        // not, and so goes to the decoder.
        if (unit < 0x80) {
            *p++ = static_cast<typename Out::value_type>(unit);
            ++i;
            continue;
        }
        p = put(p, next(text, i));
    }
    out.resize(static_cast<std::size_t>(p - begin));
}

template <typename Out, typename In, typename Next, typename Put>
Out Converted(In text, std::size_t maxOutPerIn, Next next, Put put)
{
    Out out;
    Convert(text, maxOutPerIn, out, next, put);
    return out;
}

} // namespace

std::string WideToUtf8(std::wstring_view wide)
{
    return Converted<std::string>(wide, 4, NextFromWide, PutUtf8);
}

bool IsWellFormedWide(std::wstring_view wide)
{
    for (const wchar_t c : wide) {
        if (!IsScalarValue(static_cast<std::uint32_t>(c)))
            return false;
    }
    return true;
}

std::wstring Utf8ToWide(std::string_view text8)
{
    // One unit per byte is enough, as even an ill-formed byte yields a single U+FFFD.
    return Converted<std::wstring>(text8, 1, NextFromUtf8, PutWide);
}

std::u16string WideToUtf16(std::wstring_view wide)
{
    return Converted<std::u16string>(wide, 2, NextFromWide, PutUtf16);
}

// Resizing keeps the capacity of out, so a string passed in again needs no allocation once it has
// grown enough.
void WideToUtf16(std::wstring_view wide, std::u16string& out)
{
    Convert(wide, 2, out, NextFromWide, PutUtf16);
}

std::wstring Utf16ToWide(std::u16string_view text16)
{
    return Converted<std::wstring>(text16, 1, NextFromUtf16, PutWide);
}

std::u16string Utf8ToUtf16(std::string_view text8)
{
    // Four bytes make at most a surrogate pair, and shorter sequences one unit, so the output
    // never has more units than the input has bytes.
    return Converted<std::u16string>(text8, 1, NextFromUtf8, PutUtf16);
}

std::string Utf16ToUtf8(std::u16string_view text16)
{
    // A lone unit needs up to three bytes, U+FFFD among them; a pair needs four for two units,
    // well within six.
    return Converted<std::string>(text16, 3, NextFromUtf16, PutUtf8);
}
