/*
 * Both getters answer from the pinned position while pinnedLine_ is not negative, otherwise from
 * the libxml2 context, and give 0 when there is no context.
 */
#include "platform/xml/SaxLocator.h"

#include <libxml/SAX2.h>

HRESULT SaxLocator::getColumnNumber(int* column)
{
    if (!column)
        return E_POINTER;
    if (pinnedLine_ >= 0)
        *column = pinnedColumn_;
    else
        *column = context_ ? xmlSAX2GetColumnNumber(context_) : 0;
    return S_OK;
}

HRESULT SaxLocator::getLineNumber(int* line)
{
    if (!line)
        return E_POINTER;
    if (pinnedLine_ >= 0)
        *line = pinnedLine_;
    else
        *line = context_ ? xmlSAX2GetLineNumber(context_) : 0;
    return S_OK;
}
