#pragma once
// How bound values and group titles become row texts: dates, durations, years and
// ratings by kind, and message templates whose inserts %1 .. %4 take the values.
// Durations are read as UPnP durations: fields by the sixty, "NOT_IMPLEMENTED" as 0.
#include "idl/LumaroUIControls.h"

#include <string>
#include <vector>

// Formats value by kind with the format text (empty: none). With values (the group
// title of several grouping properties), a string kind fills the format's inserts with
// values[0] .. values[3], or answers values[0] without a format.
std::wstring FormatListValue(const std::wstring& value, const std::wstring& format, ListStringFormat kind,
                             const std::vector<std::wstring>* values = nullptr);
