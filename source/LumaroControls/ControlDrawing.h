#pragma once
// What every control of this module draws with: its layers (effect stacks made through
// the site at Attach), the look state a running transition leaves, and one drawing pass
// over the site's drawing service: images of the state entered and the state left,
// clipped images, icons in a margin box, and labels, and the service's picture and text
// objects that controls keep between frames. Controls never touch pixels; a site without
// a drawing service draws nothing.
#include "LumaroControls/ControlNotify.h"
#include "LumaroControls/SkinFields.h"
#include "LumaroControls/Transition.h"
#include "idl/EffectStack.h"
#include "idl/PictureObject.h"

#include <string>
#include <vector>

struct IOsdDrawService;
class SlidingText;

class ControlLayers {
public:
    // Replaces the layers with count new ones of the site (overlay layers for what a
    // control draws over its neighbours); fewer when the site makes none.
    void Create(IControlSite* site, LONG count, bool overlay = false);
    void Release() { layers_.clear(); }
    // Null when the layer was not made.
    IEffectStack* operator[](size_t index) const { return index < layers_.size() ? layers_[index].Get() : nullptr; }
    // Drops the effects every layer was given.
    void Reset();
    // Gives the layer the effect object of a skin effect; nothing without one.
    void AddEffect(size_t index, const SkinEffect* effect);

private:
    std::vector<ComPtr<IEffectStack>> layers_;
};

// The scroll position a frame draws: with effects, the scroll effect's value from the
// animation's start while it runs; without, the position lagging by lag (the half step
// of the last slide) unless the site turned animations off.
float DrawnScrollPosition(IControlSite* site, const SkinEffect& scrollEffect, float from, float position,
                          bool effectsEnabled, float lag);

// The looks a control chooses between.
enum class LookState { Normal, Focused, Pressed, Disabled };

// The look drawn as the one left: while effects run and the transition runs, the look its
// kind leaves (normal for focus-in, focused for focus-out, pressed for pressed), else now.
LookState LeavingLook(LookState now, const Transition& transition, bool effectsEnabled);

// One of four skin handles by look.
struct LookHandles {
    const SkinHandle* normal;
    const SkinHandle* focused;
    const SkinHandle* pressed;
    const SkinHandle* disabled;

    const SkinHandle& operator[](LookState look) const;
};

// Whether the drawing service renders into textures, where effects play; the Xcard
// display's drawing takes none.
bool EffectsEnabled(IOsdDrawService& service);

class DrawPass {
public:
    // Reads the rectangle and the drawing service of the site.
    explicit DrawPass(IControlSite* site);
    ~DrawPass();
    DrawPass(const DrawPass&) = delete;
    DrawPass& operator=(const DrawPass&) = delete;

    bool CanDraw() const { return service_ != nullptr; }
    // False on the Xcard display: layers are then neither reset nor given effects.
    bool EffectsEnabled() const { return effectsEnabled_; }
    const ControlRect& Rect() const { return rect_; }
    // Disabled (asked of the site), else pressed, else focused, else normal.
    LookState ChooseLook(bool pressed, bool focused) const;

    // The image now and the image left over the rectangle.
    void Image(const SkinHandle& now, const SkinHandle& before, const ControlRect& at, IEffectStack* layer);
    // The image over the rectangle moved by a world matrix (sixteen floats, row vectors).
    void ImageTransformed(const SkinHandle& image, const ControlRect& at, const float* matrix, IEffectStack* layer);
    // The image now and the image left, shown only inside the clip.
    void ImageClipped(const SkinHandle& now, const SkinHandle& before, const ControlRect& at, const ControlRect& clip,
                      IEffectStack* layer);
    // An icon (a picture resource) now and left, in the margin box of the rectangle;
    // shown only inside the clip when one is given.
    void Icon(const SkinHandle& now, const SkinHandle& before, const ControlRect& at, const SkinMargin& margin,
              bool keepAspect, IEffectStack* layer, const ControlRect* clip = nullptr);
    // A new picture object of the drawing service; null when it makes none.
    ComPtr<IOsdPictureObject> NewPicture();
    // Makes the caption's text object when it has none; true when made.
    bool MakeText(SlidingText& text);
    // A "$id$" text as the site's language string of that id; any other text as it is.
    std::wstring LookUp(const wchar_t* text) const;
    // The text, through the site's language lookup, laid out with the font in the margin
    // box of the rectangle and drawn at its origin; a range (first, count) shows only those
    // characters, (0, -1) the whole text.
    void Text(const wchar_t* text, const SkinHandle& font, const ControlRect& at, const SkinMargin& margin,
              IEffectStack* layer, LONG rangeFirst = 0, LONG rangeCount = -1);

private:
    IControlSite* site_;
    IOsdDrawService* service_ = nullptr;
    bool effectsEnabled_ = false;
    ControlRect rect_;
};
