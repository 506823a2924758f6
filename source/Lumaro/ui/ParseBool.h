#pragma once
// The boolean of skin attributes: "yes", "true" or "1" exactly (case counts); anything
// else, and no text, is false.
bool ParseBool(const wchar_t* text);
