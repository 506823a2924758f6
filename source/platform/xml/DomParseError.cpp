#include "platform/xml/DomParseError.h"

#include "platform/xml/XmlText.h"

HRESULT DomParseError::get_errorCode(LONG* code)
{
    if (!code)
        return E_POINTER;
    *code = m_error.code;
    return S_OK;
}

HRESULT DomParseError::get_reason(BSTR* reason)
{
    return ReturnBstr(m_error.reason, reason);
}

HRESULT DomParseError::get_line(LONG* line)
{
    if (!line)
        return E_POINTER;
    *line = m_error.line;
    return S_OK;
}

HRESULT DomParseError::get_linepos(LONG* column)
{
    if (!column)
        return E_POINTER;
    *column = m_error.column;
    return S_OK;
}
