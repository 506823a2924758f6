#pragma once
// A drawing context for the text controls' suites: it makes text objects that measure
// 10 pixels per character and 20 per line (wrapping at the box width when asked), slide
// left by their step while the text is wider than its box (wrapping to 0 once its end is in
// view), and record what is laid out and drawn; images drawn are recorded with their rectangles.
#include "Lumaro/ui/OsdServices.h"
#include "idl/TextObject.h"
#include "platform/com/ComObject.h"

#include <string>
#include <vector>

namespace controls_test {

// "draw <text> at <x>,<y> offset <ox>,<oy> clip <state>" for text, "image <x>,<y>
// <w>x<h>" for images.
using DrawLog = std::vector<std::string>;

class RecordingTextObject final : public ComObject<IOsdTextObject> {
public:
    explicit RecordingTextObject(DrawLog& log) : log_(log) {}

    HRESULT SetText(const TextObjectLayout* layout, TextObjectSize* size) override;
    HRESULT Draw(LONG x, LONG y, IEffectStack* layer) override;
    HRESULT DrawClipped(LONG x, LONG y, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                        IEffectStack* layer) override;
    HRESULT SetSliding(BOOL on, LONG startMilliseconds, LONG stopMilliseconds, LONG step) override;
    HRESULT Tick(DWORD elapsedMilliseconds, BOOL* wrapped, float* offset, BOOL* changed) override;

    bool sliding = false;
    LONG slidingStep = 0;
    float slideOffset = 0;

private:
    DrawLog& log_;
    std::wstring text_;
    TextObjectLayout layout_;
    float width_ = 0;
};

class RecordingTextContext final : public ComObject<IOsdDrawService> {
public:
    // False: the Xcard display, without effects.
    bool textures = true;
    DrawLog log;
    std::vector<ComPtr<RecordingTextObject>> made;

    HRESULT IsTextureOutput(BOOL* result) override;
    HRESULT SetGroupRect(LONG, LONG, LONG, LONG, BOOL) override { return S_OK; }
    HRESULT DrawImage(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width, LONG height,
                      LONG z, BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageRef(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width, LONG height,
                         const LONG placement[5], BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageList(const DrawImageItem*, LONG, BOOL, IEffectStack*) override { return E_NOTIMPL; }
    HRESULT DrawImageInRect(const DrawImageRect*) override { return E_NOTIMPL; }
    HRESULT DrawImageInRectInset(const DrawImageRect*) override { return E_NOTIMPL; }
    HRESULT DrawImageInRectClipped(const DrawImageRect*) override { return E_NOTIMPL; }
    HRESULT DrawImageInRectEx(const DrawImageRect*) override { return E_NOTIMPL; }
    HRESULT CreateTextLayer(IOsdTextObject** textObject) override;
    HRESULT CreateImageLayer(IOsdPictureObject**) override { return E_NOTIMPL; }
    HRESULT DrawText(const TextDrawRequest*) override { return E_NOTIMPL; }
    HRESULT DrawImageTransformed(const ImageDefinition*, const ImageDefinition*, LONG, LONG, LONG, LONG, LONG,
                                 const float*, IEffectStack*) override
    {
        return E_NOTIMPL;
    }
};

} // namespace controls_test
