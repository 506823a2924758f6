/*
 * Carries text between libxml2 and the COM interfaces, leaving the encoding work to the Utf
 * helpers.
 */
#include "platform/xml/XmlText.h"

#include "platform/text/Utf.h"

#include <cwchar>

std::wstring XmlToWide(const xmlChar* text)
{
    if (!text)
        return {};
    return Utf8ToWide(reinterpret_cast<const char*>(text));
}

std::wstring XmlToWide(const xmlChar* text, int length)
{
    // Rejecting negative lengths here keeps the cast below from turning one into a huge size.
    if (!text || length <= 0)
        return {};
    return Utf8ToWide(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}

std::string WideToXml(std::wstring_view text)
{
    return WideToUtf8(text);
}

std::wstring_view WideInput(const OLECHAR* text)
{
    if (!text)
        return {};
    // The view borrows the caller's buffer and must not outlive it.
    return std::wstring_view(text, std::wcslen(text));
}

HRESULT ReturnBstr(std::wstring_view text, BSTR* target)
{
    if (!target)
        return E_POINTER;
    *target = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *target ? S_OK : E_OUTOFMEMORY;
}
