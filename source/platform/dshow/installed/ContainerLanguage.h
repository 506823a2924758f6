#pragma once
// The LCID of a container's language tag: ISO 639-2 codes (bibliographic "ger" or
// terminological "deu") and ISO 639-1 codes ("de"), in any case, name the language's
// default LCID (primary language with the default sublanguage, 0x0407 for German).
#include <string_view>

#include "platform/text/Locale.h"

// 0 for an empty, undetermined ("und") or unknown tag.
LCID LcidForLanguageTag(std::string_view tag);
