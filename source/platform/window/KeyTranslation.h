#pragma once
// The input layer's part in taking key messages, which it installs. A translator is
// what TranslateMessage does with a key message: posts the characters the key gives
// and answers TRUE, else FALSE; without it nothing is posted. An observer sees every
// key message (WM_KEYDOWN to WM_SYSKEYUP) a thread takes from its queue (GetMessageW,
// PeekMessageW with PM_REMOVE) before the caller handles it, so that the key state
// the handler reads is the one the message was made with.
#include "platform/window/WindowTypes.h"

using KeyCharacterTranslator = BOOL (*)(const MSG& message);
void SetKeyCharacterTranslator(KeyCharacterTranslator translator);

using KeyMessageObserver = void (*)(const MSG& message);
void SetKeyMessageObserver(KeyMessageObserver observer);
