#pragma once
// A drawing service that records what controls draw, in order: images over rectangles
// (with their clip), images placed in rectangles, texts, the group rectangles, each with
// the effect stack it went into; and effect stacks that record what they were loaded
// with. Images, icons and fonts are recorded by their handles.
#include "Lumaro/ui/OsdServices.h"
#include "Lumaro/ui/drawing/PassThroughEffectStack.h"
#include "LumaroControls/ControlNotify.h"

#include <string>
#include <vector>

namespace controls_test {

enum class DrawKind { Image, PlacedImage, Text, GroupRect };

struct DrawCall {
    DrawKind kind = DrawKind::Image;
    // The image (or icon, or font) and the one it blends from.
    const void* image = nullptr;
    const void* from = nullptr;
    ControlRect rect;
    // Images: the clip, which is the rectangle itself for a plain draw. Placed images
    // and texts: the margins (left, right, top, bottom).
    ControlRect clip;
    bool clipped = false;
    LONG margins[4] = {};
    std::wstring text;
    IEffectStack* stack = nullptr;
    // The group rectangle: the second one.
    bool second = false;
};

class RecordingDrawService final : public ComObject<IOsdDrawService> {
public:
    // What IsTextureOutput answers: effects run unless the display is the Xcard one.
    BOOL textures = TRUE;
    std::vector<DrawCall> calls;

    HRESULT IsTextureOutput(BOOL* value) override;
    HRESULT SetGroupRect(LONG left, LONG top, LONG width, LONG height, BOOL second) override;
    HRESULT DrawImage(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width, LONG height,
                      LONG z, BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageRef(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width, LONG height,
                         const LONG placement[5], BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageList(const DrawImageItem* items, LONG count, BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageInRect(const DrawImageRect* rect) override;
    HRESULT DrawImageInRectInset(const DrawImageRect* rect) override;
    HRESULT DrawImageInRectClipped(const DrawImageRect* rect) override;
    HRESULT DrawImageInRectEx(const DrawImageRect* rect) override;
    // Layers belong to the engine: none here.
    HRESULT CreateTextLayer(std::unique_ptr<TextLayer>* layer) override;
    HRESULT CreateImageLayer(std::unique_ptr<ImageLayer>* layer) override;
    HRESULT DrawText(const TextDrawRequest* request) override;

    // The calls since the last take, and a fresh record.
    std::vector<DrawCall> Take();

private:
    void RecordPlaced(const DrawImageRect& rect, bool clipped);
};

// An effect stack that logs "clear" and "add <address>" of what it is loaded with.
class RecordingEffectStack final : public PassThroughEffectStack {
public:
    HRESULT ClearEffects() override;
    HRESULT AddEffect(IEffect* effect) override;

    std::vector<IEffect*> effects;
    int clears = 0;
};

} // namespace controls_test
