/*
 * Draws the text on a transparent layer of the picture's size, then blends that layer into the
 * picture. The black outline goes on first and the white text over it. The steps that can fail all
 * come before Composite, the one place that writes to the picture, so a failure leaves it
 * untouched.
 */
#include "platform/dshow/installed/SubtitlePainter.h"

#include <algorithm>
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/StringFormat.h"

namespace {
constexpr std::uint32_t kTextColour = 0xFFFFFFFF;
constexpr std::uint32_t kOutlineColour = 0xFF000000;

// Blends the straight-alpha ARGB text layer (rows top-down) over the bottom-up picture.
void Composite(const BitmapData& layer, BYTE* pixels, int width, int height)
{
    for (int row = 0; row < height; ++row) {
        const auto* source = static_cast<const BYTE*>(layer.Scan0) + static_cast<std::ptrdiff_t>(row) * layer.Stride;
        // The layer's first row belongs to the picture's last row in memory: with a height of 3,
        // row 0 goes to row 2.
        BYTE* target = pixels + static_cast<std::size_t>(height - 1 - row) * width * 4;
        for (int x = 0; x < width; ++x, source += 4, target += 4) {
            const int alpha = source[3];
            if (alpha == 0)
                continue;
            // Weighted by alpha: white (255) at alpha 128 over 100 gives (32640 + 12700) / 255 =
            // 177.
            for (int channel = 0; channel < 3; ++channel)
                target[channel] = static_cast<BYTE>((source[channel] * alpha + target[channel] * (255 - alpha)) / 255);
            // The fourth byte is only ever raised, so drawing text never makes a pixel more
            // transparent.
            target[3] = std::max<BYTE>(target[3], static_cast<BYTE>(alpha));
        }
    }
}
} // namespace

HRESULT PaintSubtitle(BYTE* pixels, int width, int height, std::wstring_view text, float bottomClearance)
{
    if (text.empty() || width <= 0 || height <= 0)
        return S_OK;
    std::unique_ptr<Bitmap> layer;
    HRESULT hr = Bitmap::Create(width, height, PixelFormat32bppARGB, &layer);
    if (FAILED(hr))
        return hr;
    // The text scales with the picture but stays legible in small ones: a height of 1080 gives 77,
    // a height of 120 gives 12 rather than 8.
    const int em = std::max(12, height / 14);
    LOGFONTW logfont;
    // A negative lfHeight asks for the em height instead of the line cell's height.
    logfont.lfHeight = -em;
    logfont.lfWeight = 700;
    logfont.lfFaceName = L"Sans";
    std::unique_ptr<Font> font;
    hr = Font::FromLogfont(logfont, &font);
    if (FAILED(hr))
        return hr;
    {
        // The block ends the Graphics object's life before the layer's bits are locked for
        // reading.
        Graphics graphics(layer.get());
        StringFormat format;
        format.alignment = StringAlignmentCenter;
        format.lineAlignment = StringAlignmentFar;
        const float margin = static_cast<float>(em) / 2;
        // A share that is no number (NaN) fails the comparison and counts as none.
        const float share = bottomClearance > 0 ? std::min(bottomClearance, kMaxSubtitleClearance) : 0.0f;
        // The lower edge of the text area: height 1080, em 77 and share 0.1 give 972 - 38.5 =
        // 933.5. The far line alignment sets the last line on this edge, so longer text grows
        // upwards.
        const float bottom = static_cast<float>(height) * (1 - share) - margin;
        const RectF area{margin, 0, static_cast<float>(width) - 2 * margin, bottom};
        // The outline: the text in black around its place, then the text on top.
        const int outline = std::max(1, em / 16);
        const SolidBrush black(kOutlineColour);
        // An em of 77 gives an outline of 4 pixels, drawn as 80 shifted copies; the unshifted
        // place is left to the white text.
        for (int dy = -outline; dy <= outline; ++dy) {
            for (int dx = -outline; dx <= outline; ++dx) {
                if (dx == 0 && dy == 0)
                    continue;
                const RectF moved{area.X + static_cast<float>(dx), area.Y + static_cast<float>(dy), area.Width,
                                  area.Height};
                graphics.DrawString(text, *font, moved, &format, black);
            }
        }
        hr = graphics.DrawString(text, *font, area, &format, SolidBrush(kTextColour));
        if (FAILED(hr))
            return hr;
    }
    BitmapData data;
    hr = layer->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data);
    if (FAILED(hr))
        return hr;
    Composite(data, pixels, width, height);
    layer->UnlockBits(&data);
    return S_OK;
}
