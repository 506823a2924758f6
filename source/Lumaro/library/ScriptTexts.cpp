/*
 * Builds XPath string literals and reads numbers from a dumped disc table of contents. Both table
 * readers first turn the dump back into text with DecodeToc, then parse one hexadecimal field of
 * it; on failure their out value is left alone.
 */
#include "Lumaro/library/ScriptTexts.h"

#include "platform/text/HexFields.h"

#include <cwchar>

namespace {

HRESULT DecodeToc(std::wstring_view toc, std::wstring& text)
{
    // n bytes take 3n - 1 characters, as the last has no '-': "36-00" has 5, giving (5 + 1) / 3 =
    // 2 bytes.
    const std::size_t byteCount = (toc.size() + 1) / 3;
    if (byteCount <= 1 || byteCount % 2 != 0)
        return E_INVALIDARG;
    text.clear();
    unsigned unit = 0;
    for (std::size_t at = 0; at < byteCount; ++at) {
        const std::size_t position = at * 3;
        const int high = HexDigitValue(toc[position]);
        const int low = HexDigitValue(toc[position + 1]);
        if (high < 0 || low < 0 || (at + 1 < byteCount && toc[position + 2] != L'-'))
            return E_INVALIDARG;
        const unsigned byte = static_cast<unsigned>(high * 16 + low);
        if (at % 2 == 0) {
            unit = byte;
        } else {
            // The low byte comes first: "41-00" gives 0x0041, 'A'. A zero unit ends the text, and
            // what follows it is not checked.
            unit |= byte << 8;
            if (unit == 0)
                break;
            text.push_back(static_cast<wchar_t>(static_cast<char16_t>(unit)));
        }
    }
    return S_OK;
}

LONG ReadHex(const std::wstring& text, std::size_t from)
{
    return static_cast<LONG>(std::wcstoul(text.c_str() + from, nullptr, 16));
}

} // namespace

std::wstring QuoteXPathString(std::wstring_view text)
{
    if (text.find(L'\'') == std::wstring_view::npos)
        return L"'" + std::wstring(text) + L"'";
    if (text.find(L'"') == std::wstring_view::npos)
        return L"\"" + std::wstring(text) + L"\"";
    // The leading empty string lets each later piece start with a comma: a'b"c becomes concat("",
    // 'a', "'", 'b"c').
    std::wstring expression = L"concat(\"\"";
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t apostrophe = text.find(L'\'', start);
        std::wstring_view run =
            text.substr(start, apostrophe == std::wstring_view::npos ? text.npos : apostrophe - start);
        if (!run.empty())
            expression += L", '" + std::wstring(run) + L"'";
        if (apostrophe == std::wstring_view::npos)
            break;
        expression += L", \"'\"";
        start = apostrophe + 1;
    }
    return expression + L")";
}

HRESULT GetTrackCountFromToc(std::wstring_view toc, LONG& trackCount)
{
    std::wstring text;
    HRESULT hr = DecodeToc(toc, text);
    if (SUCCEEDED(hr))
        trackCount = ReadHex(text, 0);
    return hr;
}

HRESULT GetTotalTimeFromToc(std::wstring_view toc, LONG& seconds)
{
    std::wstring text;
    HRESULT hr = DecodeToc(toc, text);
    if (SUCCEEDED(hr)) {
        const std::size_t plus = text.rfind(L'+');
        // wcstoul stops at the first character that is no hex digit. For "1+96+1194" the last
        // field is 0x1194 = 4500 frames, so 60 seconds.
        seconds = ReadHex(text, plus == std::wstring::npos ? 0 : plus + 1) / 75;
    }
    return hr;
}
