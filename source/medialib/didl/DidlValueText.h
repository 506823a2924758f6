#pragma once
// Reading the boolean and number texts of DIDL-Lite attribute values.
#include <string_view>

// True for exactly "1", "yes" or "true" (case-sensitive).
bool ParseDidlBool(std::wstring_view text);
// Leading blanks, an optional sign and decimal digits, as the runtime's wide-text
// integer conversion reads them; 0 without digits. Texts come from peers, so a value
// beyond the 32-bit range saturates instead of overflowing.
int ParseDidlInt(std::wstring_view text);
