/*
 * Turns a control's state into calls on the site's drawing service. A DrawPass reads the
 * rectangle, takes a reference to the service and asks once whether effects can play; its
 * destructor gives the reference back. A control picks its current look with ChooseLook and the
 * one being left with LeavingLook, maps both to handles through LookHandles, and passes the pair
 * on so that the service receives both in one call. ControlLayers holds the effect stacks that
 * those calls take as their last argument.
 */
#include "LumaroControls/ControlDrawing.h"

#include "Lumaro/ui/OsdServices.h"
#include "LumaroControls/SlidingText.h"
#include "idl/EffectStack.h"
#include "idl/TextObject.h"
#include "platform/com/Bstr.h"

#include <cwchar>

namespace {

const ImageDefinition* DefinitionOf(const SkinHandle& handle)
{
    return static_cast<const ImageDefinition*>(handle.handle);
}

const ImageResource* ResourceOf(const SkinHandle& handle)
{
    return static_cast<const ImageResource*>(handle.handle);
}

// A language string's name: at least three characters between two dollar signs.
bool NamesLanguageString(const wchar_t* text)
{
    // The length counts both dollar signs: "$a$" has 3 and qualifies, while "$$" has 2 and stays
    // literal text. Testing it first also keeps text[length - 1] from being read for an empty
    // string.
    const size_t length = std::wcslen(text);
    return length >= 3 && text[0] == L'$' && text[length - 1] == L'$';
}

} // namespace

void ControlLayers::Create(IControlSite* site, LONG count, bool overlay)
{
    layers_.clear();
    for (LONG index = 0; site && index < count; ++index) {
        ComPtr<IEffectStack> layer;
        const HRESULT hr = overlay ? site->CreateOverlayEffectStack(&layer) : site->CreateEffectStack(&layer);
        // Stopping at the first failure keeps the layers contiguous, so an index keeps its
        // meaning: with count 4 and a failure on the third, 0 and 1 exist while 2 and 3 read as
        // null through operator[].
        if (FAILED(hr) || !layer)
            break;
        layers_.push_back(std::move(layer));
    }
}

void ControlLayers::Reset()
{
    for (const ComPtr<IEffectStack>& layer : layers_)
        layer->ClearEffects();
}

void ControlLayers::AddEffect(size_t index, const SkinEffect* effect)
{
    // operator[] answers null for a layer that was not made, so callers can use a fixed index
    // without asking how many layers Create got.
    if (IEffectStack* layer = (*this)[index]; layer && effect && effect->effect)
        layer->AddEffect(effect->effect);
}

float DrawnScrollPosition(IControlSite* site, const SkinEffect& scrollEffect, float from, float position,
                          bool effectsEnabled, float lag)
{
    if (effectsEnabled)
        return scrollEffect.IsRunning() ? scrollEffect.ApplyScroll(from, position) : position;
    LONG disabled = 0;
    // A failed query counts as animations being on, so the lag still applies: position 5 with lag
    // 0.5 draws at 4.5.
    if (site && SUCCEEDED(site->IsAnimationDisabled(&disabled)) && disabled)
        return position;
    return position - lag;
}

LookState LeavingLook(LookState now, const Transition& transition, bool effectsEnabled)
{
    // Answering the current look makes both handles of a draw call the same, which leaves nothing
    // to blend.
    if (!effectsEnabled || !transition.IsRunning())
        return now;
    switch (transition.Kind()) {
    case kFocusInTransition:
        return LookState::Normal;
    case kFocusOutTransition:
        return LookState::Focused;
    case kPressedTransition:
        return LookState::Pressed;
    default:
        return now;
    }
}

const SkinHandle& LookHandles::operator[](LookState look) const
{
    switch (look) {
    case LookState::Focused:
        return *focused;
    case LookState::Pressed:
        return *pressed;
    case LookState::Disabled:
        return *disabled;
    default:
        return *normal;
    }
}

bool EffectsEnabled(IOsdDrawService& service)
{
    BOOL textures = FALSE;
    return SUCCEEDED(service.IsTextureOutput(&textures)) && textures;
}

// The rectangle is read even when there is no service. On the early return effectsEnabled_ stays
// false, and the drawing methods test service_ themselves, so calling them without checking
// CanDraw does nothing.
DrawPass::DrawPass(IControlSite* site) : site_(site), rect_(ReadRect(site))
{
    if (!site || FAILED(site->GetDrawingContext(&service_)) || !service_)
        return;
    // The leading :: picks the free function, which the member of the same name would otherwise
    // hide.
    effectsEnabled_ = ::EffectsEnabled(*service_);
}

DrawPass::~DrawPass()
{
    // Releases the reference GetDrawingContext handed out; a copied pass would release it twice,
    // hence the deleted copy operations.
    if (service_)
        service_->Release();
}

LookState DrawPass::ChooseLook(bool pressed, bool focused) const
{
    VARIANT_BOOL disabled = VARIANT_FALSE;
    // Disabled wins over pressed and focused. A site that fails to answer counts as enabled.
    if (site_ && SUCCEEDED(site_->GetDisabled(&disabled)) && disabled)
        return LookState::Disabled;
    if (pressed)
        return LookState::Pressed;
    return focused ? LookState::Focused : LookState::Normal;
}

void DrawPass::Image(const SkinHandle& now, const SkinHandle& before, const ControlRect& at, IEffectStack* layer)
{
    // One handle is enough: a look without an image must still pass on the image being left, and
    // the reverse.
    if (service_ && (now.handle || before.handle))
        service_->DrawImage(DefinitionOf(now), DefinitionOf(before), at.x, at.y, at.width, at.height, 0, FALSE, layer);
}

void DrawPass::ImageTransformed(const SkinHandle& image, const ControlRect& at, const float* matrix,
                                IEffectStack* layer)
{
    // The same image goes in as now and before, so a transformed image takes no part in a change
    // of look.
    if (service_ && image.handle)
        service_->DrawImageTransformed(DefinitionOf(image), DefinitionOf(image), at.x, at.y, at.width, at.height, 0,
                                       matrix, layer);
}

void DrawPass::ImageClipped(const SkinHandle& now, const SkinHandle& before, const ControlRect& at,
                            const ControlRect& clip, IEffectStack* layer)
{
    // The clip fills the last four places in the order x, y, width, height: a 100 by 50 clip at
    // (10, 20) gives {0, 10, 20, 100, 50}.
    const LONG placement[5] = {0, clip.x, clip.y, clip.width, clip.height};
    if (service_ && (now.handle || before.handle))
        service_->DrawImageRef(DefinitionOf(now), DefinitionOf(before), at.x, at.y, at.width, at.height, placement,
                               FALSE, layer);
}

void DrawPass::Icon(const SkinHandle& now, const SkinHandle& before, const ControlRect& at, const SkinMargin& margin,
                    bool keepAspect, IEffectStack* layer, const ControlRect* clip)
{
    if (!service_ || (!now.handle && !before.handle))
        return;
    DrawImageRect box;
    box.a = ResourceOf(now);
    box.b = ResourceOf(before);
    box.x = at.x;
    box.y = at.y;
    box.width = at.width;
    box.height = at.height;
    box.left = margin.left;
    box.right = margin.right;
    box.top = margin.top;
    box.bottom = margin.bottom;
    box.anchors = static_cast<DWORD>(margin.relativeSides);
    box.keepAspect = keepAspect;
    box.effects = layer;
    if (!clip) {
        service_->DrawImageInRect(&box);
        return;
    }
    box.clipX = clip->x;
    box.clipY = clip->y;
    box.clipWidth = clip->width;
    box.clipHeight = clip->height;
    service_->DrawImageInRectClipped(&box);
}

ComPtr<IOsdPictureObject> DrawPass::NewPicture()
{
    ComPtr<IOsdPictureObject> picture;
    if (service_ && FAILED(service_->CreateImageLayer(&picture)))
        picture.Reset();
    return picture;
}

bool DrawPass::MakeText(SlidingText& text)
{
    return service_ && text.Make(*service_);
}

std::wstring DrawPass::LookUp(const wchar_t* text) const
{
    // The text must not be null, since it is measured or copied at once; Text and
    // ControlLabel::Draw check that before they call.
    if (!site_ || !NamesLanguageString(text))
        return text;
    const Bstr name{std::wstring_view(text)};
    Bstr looked;
    // The name is looked up with its dollar signs. When the lookup fails or gives no string, the
    // raw "$id$" text is what gets shown.
    if (SUCCEEDED(site_->LookupString(name.Get(), &looked)) && looked.Get())
        return looked.Get();
    return text;
}

void DrawPass::Text(const wchar_t* text, const SkinHandle& font, const ControlRect& at, const SkinMargin& margin,
                    IEffectStack* layer, LONG rangeFirst, LONG rangeCount)
{
    if (!service_ || !font.handle || !text || !*text)
        return;
    // The request holds only a pointer into this string, so it has to live until DrawText returns.
    const std::wstring label = LookUp(text);
    TextDrawRequest request;
    request.text = label.c_str();
    request.style = static_cast<const ThemeFont*>(font.handle);
    request.x = at.x;
    request.y = at.y;
    request.boxWidth = at.width;
    request.boxHeight = at.height;
    request.left = margin.left;
    request.right = margin.right;
    request.top = margin.top;
    request.bottom = margin.bottom;
    request.anchors = static_cast<DWORD>(margin.relativeSides);
    request.rangeFirst = rangeFirst;
    request.rangeCount = rangeCount;
    request.effects = layer;
    service_->DrawText(&request);
}
