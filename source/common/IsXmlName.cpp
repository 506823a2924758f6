/*
 * Tests a text one wchar_t at a time, with a strict set for the opening character and a wider one
 * for the rest, and stops at the first that does not fit.
 */
#include "common/IsXmlName.h"

#include "platform/com/AsciiCase.h"
#include "platform/xml/XmlCharClasses.h"

bool IsXmlName(std::wstring_view name)
{
    // A text shorter than three characters skips the prefix test, so "xm" can pass, while "xml"
    // and "XmlData" are both refused.
    if (name.empty() || (name.size() >= 3 && EqualsIgnoringAsciiCase(name.substr(0, 3), L"xml")))
        return false;
    char32_t first = static_cast<char32_t>(name[0]);
    if (!IsXmlLetter(first) && first != U'_' && first != U':')
        return false;
    for (wchar_t c : name.substr(1)) {
        char32_t code = static_cast<char32_t>(c);
        if (!IsXmlLetter(code) && !IsXmlDigit(code) && code != U'-' && code != U'.' && code != U':' && code != U'_'
            && !IsXmlCombiningChar(code) && !IsXmlExtender(code))
            return false;
    }
    return true;
}
