/*
 * Answers from libxml2's character tables; a letter is either a base character or an ideograph.
 */
#include "platform/xml/XmlCharClasses.h"

#include <libxml/chvalid.h>

bool IsXmlLetter(char32_t c)
{
    return xmlIsBaseChar(c) || xmlIsIdeographic(c);
}

bool IsXmlDigit(char32_t c)
{
    return xmlIsDigit(c);
}

bool IsXmlCombiningChar(char32_t c)
{
    return xmlIsCombining(c);
}

bool IsXmlExtender(char32_t c)
{
    return xmlIsExtender(c);
}
