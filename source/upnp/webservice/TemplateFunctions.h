#pragma once
// The seven functions of the value templates, applied to a candidate's value; each
// appends its result (nothing for a value it cannot place).
#include "upnp/webservice/ResultTemplate.h"

#include <string>
#include <string_view>

namespace TemplateFunctions {

void Apply(TemplateFunction function, std::wstring_view value, std::wstring& result);
// 1 January 1970 00:00 UTC in the local zone (with that date's rule) plus the seconds,
// as date-time text.
std::wstring UnixDateText(double seconds);

}
