#pragma once
// A drawing service that records what controls draw, in two views of the same calls: as
// records (images over rectangles with their clip, images placed in rectangles, texts,
// group rectangles, each with the effect stack it went into), and as lines of text in one
// log that also holds the steps of the effect stacks the service made, in order. The test
// sites resolve image, icon and font fields to their own names, so the lines name them
// ("-" for none):
//   "image <now>/<left> x,y wxh L<layer>"              DrawImage
//   "image <now>/<left> x,y wxh clip x,y wxh L<layer>" DrawImageRef, DrawImageList
//   "icon <now>/<left> x,y wxh margin l,r,t,b/<anchors>[ keep] L<layer>"  DrawImageInRect*
//   "text '<text>' <font> x,y wxh margin l,r,t,b/<anchors>[ range f,c] L<layer>"
//   "L<layer> clear", "L<layer> add <effect name>"
// A stack the service did not make is "L?", no stack "L-".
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

// An effect stack that keeps what it was loaded with and how often it was cleared; one
// the drawing service made also logs each step under its number.
class RecordingEffectStack final : public PassThroughEffectStack {
public:
    RecordingEffectStack() = default;
    RecordingEffectStack(std::vector<std::string>& log, int index) : log_(&log), index_(index) {}

    HRESULT ClearEffects() override;
    HRESULT AddEffect(IEffect* effect) override;
    // The stack's number in the log; -1 for one the service did not make.
    int Index() const { return index_; }

    std::vector<IEffect*> effects;
    int clears = 0;

private:
    std::vector<std::string>* log_ = nullptr;
    int index_ = -1;
};

class RecordingDrawService final : public ComObject<IOsdDrawService> {
public:
    // What IsTextureOutput answers: effects run unless the display is the Xcard one.
    BOOL textures = TRUE;
    std::vector<DrawCall> calls;
    std::vector<std::string> log;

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

    // The records, or the log lines, since the last take of that view.
    std::vector<DrawCall> Take();
    std::vector<std::string> TakeLines();
    // A new effect stack that logs its steps, numbered in the order they are made.
    ComPtr<RecordingEffectStack> MakeLayer();

private:
    void RecordPlaced(const DrawImageRect& rect, bool clipped);

    int layers_ = 0;
};

} // namespace controls_test
