#pragma once
// Numbers as text in the en-US forms that VariantChangeType reads and writes.
#include "platform/com/HResult.h"

#include <string>
#include <string_view>

struct ParsedNumber {
    bool isInteger = false; // no fraction and no exponent: negative and magnitude hold it exactly
    bool negative = false;
    ULONGLONG magnitude = 0;
    double value = 0.0;
};

// Reads "[ws][+|-]digits[,digits...][.digits][(e|E|d|D)[+|-]digits][ws]";
// DISP_E_TYPEMISMATCH for other text, DISP_E_OVERFLOW beyond the range of a double.
HRESULT ParseNumberText(std::wstring_view text, ParsedNumber* number);

// At most `significantDigits` digits, an exponent ("1E+20") only for very large or small
// values, as printf's %G does; "." as the decimal point.
std::wstring FormatRealText(double value, int significantDigits);
