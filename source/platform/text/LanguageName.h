#pragma once
// Language names for display, over ICU.
#include "platform/text/Locale.h"

#include <string>

// The English name of the LCID's language ("German" for 0x0407); the empty text when
// the language is unknown.
std::wstring LanguageDisplayName(LCID lcid);
