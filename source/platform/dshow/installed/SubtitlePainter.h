#pragma once
// Draws subtitle text into a 32-bit picture (B G R x rows, bottom-up as a DIB): white
// text with a black outline, centred at the bottom, wrapped to the picture's width.
#include <string_view>

#include "platform/com/HResult.h"
#include "platform/dshow/core/Types.h"

// E_OUTOFMEMORY, or the text layer's failure; the picture is unchanged then.
HRESULT PaintSubtitle(BYTE* pixels, int width, int height, std::wstring_view text);
