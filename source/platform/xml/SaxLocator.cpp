#include "platform/xml/SaxLocator.h"

#include <libxml/SAX2.h>

HRESULT SaxLocator::getColumnNumber(int* column)
{
    if (!column)
        return E_POINTER;
    if (m_pinnedLine >= 0)
        *column = m_pinnedColumn;
    else
        *column = m_context ? xmlSAX2GetColumnNumber(m_context) : 0;
    return S_OK;
}

HRESULT SaxLocator::getLineNumber(int* line)
{
    if (!line)
        return E_POINTER;
    if (m_pinnedLine >= 0)
        *line = m_pinnedLine;
    else
        *line = m_context ? xmlSAX2GetLineNumber(m_context) : 0;
    return S_OK;
}
