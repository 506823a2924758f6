/*
 * Converts between text and numbers with from_chars and to_chars, which ignore the locale.
 * ParseNumberText walks the trimmed text once and builds two results side by side: an exact
 * integer magnitude, and a plain ASCII spelling that from_chars turns into a double.
 */
#include "platform/com/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {
bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f' || c == 0x00A0;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

std::wstring_view Trim(std::wstring_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}
}

HRESULT ParseNumberText(std::wstring_view text, ParsedNumber* number)
{
    text = Trim(text);
    std::size_t pos = 0;
    ParsedNumber result;
    if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-'))
        result.negative = text[pos++] == L'-';

    // The digits in a plain form that from_chars reads: "123.45e-6".
    std::string plain;
    bool sawDigit = false;
    bool exactOverflow = false;
    // Commas are skipped wherever they follow a digit, with no check of the grouping: "1,2,3"
    // reads as 123, but ",5" is refused.
    while (pos < text.size() && (IsDigit(text[pos]) || (text[pos] == L',' && sawDigit))) {
        if (text[pos] != L',') {
            auto digit = static_cast<unsigned>(text[pos] - L'0');
            // Tested before multiplying, so the magnitude never wraps: after 1844674407370955161 a
            // 5 still fits and a 6 does not. The flag then stays set and only the double counts.
            if (result.magnitude > (std::numeric_limits<ULONGLONG>::max() - digit) / 10)
                exactOverflow = true;
            else
                result.magnitude = result.magnitude * 10 + digit;
            plain += static_cast<char>(text[pos]);
            sawDigit = true;
        }
        ++pos;
    }
    bool hasFraction = false;
    if (pos < text.size() && text[pos] == L'.') {
        ++pos;
        plain += '.';
        while (pos < text.size() && IsDigit(text[pos])) {
            plain += static_cast<char>(text[pos++]);
            sawDigit = true;
            hasFraction = true;
        }
    }
    if (!sawDigit)
        return DISP_E_TYPEMISMATCH;

    bool hasExponent = false;
    bool negativeExponent = false;
    if (pos < text.size() && (text[pos] == L'e' || text[pos] == L'E' || text[pos] == L'd' || text[pos] == L'D')) {
        ++pos;
        // A "d" exponent is rewritten too, as from_chars knows only "e".
        plain += 'e';
        if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-')) {
            negativeExponent = text[pos] == L'-';
            plain += static_cast<char>(text[pos++]);
        }
        if (pos >= text.size() || !IsDigit(text[pos]))
            return DISP_E_TYPEMISMATCH;
        while (pos < text.size() && IsDigit(text[pos]))
            plain += static_cast<char>(text[pos++]);
        hasExponent = true;
    }
    if (pos != text.size())
        return DISP_E_TYPEMISMATCH;

    // Completes the bare forms: ".5" becomes "0.5", "5." becomes "5" and "5.e3" becomes "5e3".
    if (plain.front() == '.')
        plain.insert(plain.begin(), '0');
    if (auto dot = plain.find('.'); dot != std::string::npos && (dot + 1 == plain.size() || plain[dot + 1] == 'e'))
        plain.erase(dot, 1);
    double value = 0.0;
    auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // from_chars reports too large and too small alike, so the exponent's sign decides: "1e400"
    // overflows, "1e-400" becomes zero.
    if (error == std::errc::result_out_of_range) {
        if (!(hasExponent && negativeExponent))
            return DISP_E_OVERFLOW;
        value = 0.0;
    } else if (error != std::errc() || end != plain.data() + plain.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    result.value = result.negative ? -value : value;
    // "1.0" and "1e3" therefore do not count as integers. The caller's struct is written only
    // here, after every failure has returned.
    result.isInteger = !hasFraction && !hasExponent && !exactOverflow;
    *number = result;
    return S_OK;
}

std::wstring FormatRealText(double value, int significantDigits)
{
    if (value == 0.0)
        value = 0.0; // no "-0"
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significantDigits);
    // Text that does not fit the buffer comes back empty.
    if (error != std::errc())
        return L"";
    std::wstring text;
    for (const char* p = buffer; p != end; ++p)
        text += *p == 'e' ? L'E' : static_cast<wchar_t>(*p);
    return text;
}
