#pragma once
// Conversions between libxml2's UTF-8 strings and the wide strings of the interfaces.
#include "platform/com/Bstr.h"

#include <libxml/xmlstring.h>

#include <string>
#include <string_view>

// A null string converts to the empty string.
std::wstring XmlToWide(const xmlChar* text);
std::wstring XmlToWide(const xmlChar* text, int length);
std::string WideToXml(std::wstring_view text);

// A NUL-terminated wide input string; null is empty.
std::wstring_view WideInput(const OLECHAR* text);

// A new BSTR for an out parameter: E_POINTER for a null target, E_OUTOFMEMORY when the
// string cannot be allocated.
HRESULT ReturnBstr(std::wstring_view text, BSTR* target);
