#pragma once
// The standard clipboard formats, shared by the clipboard and by dragged data objects.
#include "platform/window/WindowTypes.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_UNICODETEXT = 13;
