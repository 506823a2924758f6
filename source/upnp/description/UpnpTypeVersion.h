#pragma once
// Device and service types end in a version number ("urn:...:MediaServer:1"): reading it
// and splitting a type at it, for discovery and for the device records alike.
#include <string_view>

// The version number at the start of text: its leading decimal digits, 0 without any;
// a number beyond 10^9 reads as 10^9.
unsigned long ReadTypeVersion(std::string_view text);

// The text up to and including the last ":" and the version number after it; false when
// the type has no ":".
bool SplitTypeVersion(std::string_view type, std::string_view& prefix, unsigned long& version);
