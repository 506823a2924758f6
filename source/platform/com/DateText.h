#pragma once
// Automation dates as text in the en-US forms: "3/5/2007 9:04:09 PM", the date alone
// when the time is midnight, the time alone on day 0 (1899-12-30).
#include "platform/com/Date.h"

#include <string>
#include <string_view>

// E_INVALIDARG for a value that is no date.
HRESULT FormatDateText(DATE date, std::wstring* text);

// Reads "M/D/Y" or "Y-M-D" and/or "H:MM[:SS] [AM|PM]"; a one- or two-digit year 0-29
// means 2000-2029, 30-99 means 1930-1999. DISP_E_TYPEMISMATCH for other text.
HRESULT ParseDateText(std::wstring_view text, DATE* date);
