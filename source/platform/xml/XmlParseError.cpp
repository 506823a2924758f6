/*
 * Records why a parse failed. Both Set overloads end in the same guarded assignment, so errors
 * that follow the first change nothing.
 */
#include "platform/xml/XmlParseError.h"

#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlText.h"

#include <cstdio>
#include <utility>

void XmlParseError::Set(HRESULT errorCode, std::wstring text, int errorLine, int errorColumn)
{
    if (IsSet())
        return;
    code = errorCode;
    reason = std::move(text);
    line = errorLine;
    column = errorColumn;
}

void XmlParseError::Set(HRESULT errorCode, const xmlError& error)
{
    std::wstring text = XmlToWide(reinterpret_cast<const xmlChar*>(error.message));
    // libxml2 ends its messages with a line break, which would otherwise show up in the reason.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    if (text.empty())
        text = DescribeXmlFailure(errorCode);
    // For parser errors libxml2 keeps the column in int2.
    Set(errorCode, std::move(text), error.line, error.int2);
}

std::wstring DescribeXmlFailure(HRESULT code)
{
    switch (code) {
    case XML_E_TOO_LARGE:
        return L"The document is larger than the size limit";
    case XML_E_RESOURCE:
        return L"The document cannot be opened";
    case XML_E_MALFORMED:
        return L"The document is not well-formed";
    case E_OUTOFMEMORY:
        return L"Out of memory";
    default:
        break;
    }
    wchar_t text[64];
    // The cast prints a negative HRESULT as its usual eight hex digits, so E_FAIL reads
    // 0x80004005.
    std::swprintf(text, 64, L"The document cannot be read (0x%08X)", static_cast<unsigned>(code));
    return text;
}
