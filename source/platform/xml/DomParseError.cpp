/*
 * Hands out the fields of the stored load error one at a time. Nothing here changes that error, so
 * the getters can be called in any order and repeatedly.
 */
#include "platform/xml/DomParseError.h"

#include "platform/xml/XmlText.h"

HRESULT DomParseError::get_errorCode(LONG* code)
{
    if (!code)
        return E_POINTER;
    *code = error_.code;
    return S_OK;
}

HRESULT DomParseError::get_reason(BSTR* reason)
{
    return ReturnBstr(error_.reason, reason);
}

HRESULT DomParseError::get_line(LONG* line)
{
    if (!line)
        return E_POINTER;
    *line = error_.line;
    return S_OK;
}

HRESULT DomParseError::get_linepos(LONG* column)
{
    if (!column)
        return E_POINTER;
    *column = error_.column;
    return S_OK;
}
