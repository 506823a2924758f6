#pragma once
// A drawing service that records what controls draw, in two views of the same calls: as
// records (images over rectangles with their clip, images placed in rectangles, texts,
// group rectangles, each with the effect stack it went into), and as lines of text in one
// log that also holds the steps of the effect stacks the service made, in order. The test
// sites resolve image, icon and font fields to their own names, so the lines name them
// ("-" for none):
//   "image <now>/<left> x,y wxh L<layer>"              DrawImage
//   "image <now>/<left> x,y wxh clip x,y wxh L<layer>" DrawImageRef, DrawImageList
//   "image <now>/<left> x,y wxh world L<layer>"        DrawImageTransformed
//   "icon <now>/<left> x,y wxh margin l,r,t,b/<anchors>[ keep] L<layer>"  DrawImageInRect*
//   "text '<text>' <font> x,y wxh margin l,r,t,b/<anchors>[ range f,c] L<layer>"
//   "L<layer> clear", "L<layer> add <effect name>"
// and the lines of its picture objects (PictureRecordingHelpers.h).
// A stack the service did not make is "L?", no stack "L-". The test effect that the
// control suites' sites make from effect attributes lives here too: the log names it.
#include "Lumaro/ui/OsdServices.h"
#include "Lumaro/ui/drawing/PassThroughEffectStack.h"
#include "LumaroControls/ControlNotify.h"
#include "LumaroControls/PictureRecordingHelpers.h"
#include "idl/Effect.h"

#include <map>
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
    // Texts: the offset along the row they were laid out with.
    float offsetX = 0;
    // The group rectangle: the second one.
    bool second = false;
    // DrawImageTransformed: the world matrix, row-major.
    bool transformed = false;
    float world[16] = {};
};

std::string Narrow(const wchar_t* text);

// An effect made from an effect attribute: records "<text> start" and "<text> stop" in
// its site's log; runs from Start until Stop or until the test clears running; its
// scroll stage answers scrollValue when set and keeps the start it was last asked from.
class TestControlEffect final : public ComObject<IEffect> {
public:
    TestControlEffect(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}

    HRESULT Clone(IEffect** effect) override;
    HRESULT SetTarget(IControlElement*) override { return S_OK; }
    HRESULT ReleaseTarget() override { return S_OK; }
    HRESULT DescribeParameters(IUnknown*) override { return S_OK; }
    HRESULT LoadParameters(IXMLDOMElement*, ResourceResolver*, ResourceResolver*) override { return S_OK; }
    HRESULT Start(LONG kind) override;
    HRESULT Stop() override;
    HRESULT IsRunning(LONG* running) override;
    HRESULT SuppressCascade() override { return S_OK; }
    HRESULT ApplyTransform(float*) override { return S_OK; }
    HRESULT ApplyProjection(float*, LONG*) override { return S_OK; }
    HRESULT ApplyColorOffset(float*, float*, float*) override { return S_OK; }
    HRESULT ApplyColorScale(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyCrossfade(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyAlpha(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyHighlight(float*, float*, float*, float*, ImageTexture**) override { return S_OK; }
    HRESULT ReservedStage() override { return S_OK; }
    HRESULT ApplyScroll(float from, float to, float* value) override;
    HRESULT SetDelay(LONG) override { return S_OK; }

    const std::string& Name() const { return name_; }

    bool running = false;
    bool hasScrollValue = false;
    float scrollValue = 0;
    float lastFrom = 0;

private:
    std::vector<std::string>& log_;
    std::string name_;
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
    // Layouts of the text objects made here, and whether each one's sliding is on.
    int textLayouts = 0;
    std::map<const IOsdTextObject*, bool> textSliding;
    // True: text objects measure 10 pixels per character and slide as the engine's do
    // (TextLayerScroll: only a text wider than its margin box, after "sliding-start" ms,
    // by "sliding-step" pixels per second until its end shows, then "sliding-stop" ms
    // held and back to 0), going on from the offset of their last layout.
    bool marquee = false;
    // Each text's offset at its last layout.
    std::map<std::wstring, float> textOffsets;
    // The picture objects made here: how their paths load, and what they record.
    PictureRecords pictures{log};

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
    // Text objects record their draws as DrawText does, with the box and margins of
    // their last layout (and its second font as the record's from), count their layouts and, while sliding is on, slide
    // left by their step per second at each tick (as the engine's with marquee). Picture objects record into pictures.
    HRESULT CreateTextLayer(IOsdTextObject** layer) override;
    HRESULT CreateImageLayer(IOsdPictureObject** layer) override;
    HRESULT DrawText(const TextDrawRequest* request) override;
    HRESULT DrawImageTransformed(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width,
                                 LONG height, LONG z, const float* matrix, IEffectStack* effects) override;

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
