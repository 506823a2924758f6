/*
 * Measures, slides and logs text by plain arithmetic instead of rendering it, so a test can work
 * out every number beforehand. A control gets an object from CreateTextLayer, lays it out with
 * SetText, and then ticks and draws it. Tick depends on the width and box kept by SetText, and
 * Draw logs the offset of that layout, so a slide shows only after another SetText. The objects
 * write into the context's log by reference and must not draw once it is gone.
 */
#include "LumaroControls/TextObjectTestHelpers.h"

#include "LumaroControls/ControlsTestHelpers.h"

#include <algorithm>
#include <cmath>

namespace controls_test {

namespace {

constexpr float kCharacterWidth = 10;
constexpr float kLineHeight = 20;

} // namespace

HRESULT RecordingTextObject::SetText(const TextObjectLayout* layout, TextObjectSize* size)
{
    layout_ = *layout;
    text_ = layout->text ? layout->text : L"";
    // The text has been copied, so the caller's pointer is not kept past the call.
    layout_.text = nullptr;
    // This stays the unwrapped width, which Tick compares with the box, even when the size
    // reported below is capped.
    width_ = kCharacterWidth * static_cast<float>(text_.size());
    LONG lines = text_.empty() ? 0 : 1;
    float width = width_;
    if (layout->wrap && layout->boxWidth > 0 && width_ > static_cast<float>(layout->boxWidth)) {
        // Wrapping goes by pixels and not by words: 250 in a box of 100 gives 3 lines, 60 high.
        lines = static_cast<LONG>(std::ceil(width_ / static_cast<float>(layout->boxWidth)));
        width = static_cast<float>(layout->boxWidth);
    }
    size->lineCount = lines;
    size->width = width;
    size->height = kLineHeight * static_cast<float>(lines);
    size->ascent = lines ? 16 : 0;
    return S_OK;
}

HRESULT RecordingTextObject::Draw(LONG x, LONG y, IEffectStack*)
{
    log_.push_back("draw " + Narrow(text_.c_str()) + " at " + std::to_string(x) + "," + std::to_string(y) + " offset "
                   + std::to_string(std::lround(layout_.offsetX)) + "," + std::to_string(std::lround(layout_.offsetY))
                   + " clip " + std::to_string(layout_.clipState));
    return S_OK;
}

HRESULT RecordingTextObject::DrawClipped(LONG x, LONG y, LONG, LONG, LONG, LONG, IEffectStack* layer)
{
    // The clip rectangle is not logged, so a clipped draw reads like a plain one.
    return Draw(x, y, layer);
}

HRESULT RecordingTextObject::SetSliding(BOOL on, LONG, LONG, LONG step)
{
    sliding = on != FALSE;
    slidingStep = step;
    // Each call starts the slide over from 0.
    slideOffset = 0;
    return S_OK;
}

HRESULT RecordingTextObject::Tick(DWORD elapsedMilliseconds, BOOL* wrapped, float* offset, BOOL* changed)
{
    *wrapped = FALSE;
    *changed = FALSE;
    const float overflow = width_ - static_cast<float>(layout_.boxWidth);
    if (sliding && overflow > 0) {
        slideOffset -= static_cast<float>(slidingStep) * static_cast<float>(elapsedMilliseconds) / 1000.0f;
        *changed = TRUE;
        // The part that does not fit has now gone by. The offset returns to 0 in the same tick
        // that reports the wrap.
        if (-slideOffset >= overflow) {
            slideOffset = 0;
            *wrapped = TRUE;
        }
    }
    *offset = slideOffset;
    return S_OK;
}

HRESULT RecordingTextContext::CreateTextLayer(IOsdTextObject** textObject)
{
    ComPtr<RecordingTextObject> object = MakeComObject<RecordingTextObject>(log);
    // The list keeps its own reference, so tests can still inspect an object that the control has
    // released. It is taken before Detach empties the local pointer.
    made.push_back(object);
    *textObject = object.Detach();
    return S_OK;
}

HRESULT RecordingTextContext::IsTextureOutput(BOOL* result)
{
    *result = textures ? TRUE : FALSE;
    return S_OK;
}

HRESULT RecordingTextContext::DrawImage(const ImageDefinition*, const ImageDefinition*, LONG x, LONG y, LONG width,
                                        LONG height, LONG, BOOL, IEffectStack*)
{
    log.push_back("image " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x"
                  + std::to_string(height));
    return S_OK;
}

HRESULT RecordingTextContext::DrawImageRef(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y,
                                           LONG width, LONG height, const LONG*, BOOL texturesOnly,
                                           IEffectStack* effects)
{
    return DrawImage(a, b, x, y, width, height, 0, texturesOnly, effects);
}

} // namespace controls_test
