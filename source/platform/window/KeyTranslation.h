#pragma once
// What TranslateMessage does with a key message: posts the characters the key gives
// and answers TRUE, else FALSE. The input layer installs it; without it nothing is
// posted.
#include "platform/window/WindowTypes.h"

using KeyCharacterTranslator = BOOL (*)(const MSG& message);
void SetKeyCharacterTranslator(KeyCharacterTranslator translator);
