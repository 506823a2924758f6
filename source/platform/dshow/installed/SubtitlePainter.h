#pragma once
// Draws subtitle text into a 32-bit picture (B G R x rows, bottom-up as a DIB): white
// text with a black outline, centred at the bottom, wrapped to the picture's width.
#include <string_view>

#include "platform/com/HResult.h"
#include "platform/dshow/core/Types.h"

// The largest share of the picture's height a clearance keeps free below the text.
inline constexpr float kMaxSubtitleClearance = 0.75f;

// The text's lowest line sits half an em above the bottom, raised further by
// bottomClearance, the share of the picture's height kept free below it (bars shown
// over the film); a share above kMaxSubtitleClearance counts as that, one below 0 (or
// NaN) as 0. E_OUTOFMEMORY, or the text layer's failure; the picture is unchanged then.
HRESULT PaintSubtitle(BYTE* pixels, int width, int height, std::wstring_view text, float bottomClearance = 0);
