#pragma once
// The host's site of one page element: what the host owns of a control or a layout group
// (its skin identity and declared geometry, the rectangle in force, state flags, the
// thirteen per-kind effects, six sounds and the tooltip) and the door through which the
// element reaches its engine and page. Effect kinds: 0 "visibility-on-effect",
// 1 "visibility-off-effect", 2/3 yield on/off, 4 to 9 the page transitions, 10
// "disable-effect", 11 "enable-effect", 12 "overlay-effect". StartEffect reads the kind
// as the new state for the visibility pair: kind 0 (hide) plays Effects[1], kind 1
// (show) plays Effects[0]; every other use indexes Effects by the kind itself.
//
// A site is built, loaded and resolved while its page loads, then used by the interface
// thread alone; it takes no lock of its own.
#include "Lumaro/ui/skin/SkinValues.h"
#include "idl/ControlSite.h"
#include "platform/com/ComObject.h"

#include <vector>

class OsdEngine;
class Page;

// An effect started for a kind through StartExtraEffect.
struct ExtraEffect {
    LONG kind;
    ComPtr<IEffect> effect;
};

// The effect group of a kind (0 visibility, 1 yield, 2 transition, 3 enable); -1 for
// kind 12 and kinds outside 0 to 12, which share their group with no other kind.
LONG EffectGroupOfKind(LONG kind);

class ControlSite final : public ComObject<IControlSite, IControlLayout> {
public:
    ControlSite(OsdEngine* engine, Page* page);
    ~ControlSite() override;

    // IControlSite.
    HRESULT GetWidth(LONG* width) override;
    HRESULT GetHeight(LONG* height) override;
    HRESULT SetWidth(LONG width) override;
    HRESULT SetHeight(LONG height) override;
    HRESULT SetVisible(VARIANT_BOOL visible) override;
    HRESULT GetVisible(VARIANT_BOOL* visible) override;
    HRESULT SetDisabled(VARIANT_BOOL disabled) override;
    HRESULT GetDisabled(VARIANT_BOOL* disabled) override;
    HRESULT GetId(BSTR* id) override;
    HRESULT GetX(LONG* x) override;
    HRESULT GetY(LONG* y) override;
    HRESULT SetX(LONG x) override;
    HRESULT SetY(LONG y) override;
    HRESULT SetOverlayEffectState(LONG on) override;
    // A null id is the empty id: the site's own rectangle. An id no control of the page
    // has (or a site without a page) reads the rectangle (0, 0, 0, 0).
    HRESULT GetAnchorPoint(BSTR id, LONG anchor, LONG* x, LONG* y) override;
    HRESULT GetDrawingContext(IOsdDrawService** drawService) override;
    HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB,
                           IControlElement* control, void* propertyBase, LONG tableCount,
                           const ChildPropertyTable* tables) override;
    HRESULT LoadSiteAttributes(IXMLDOMElement* element) override;
    HRESULT Clone(IControlSite** site) override;
    HRESULT RunAction(BSTR actionId, IDispatch* control) override;
    HRESULT LookupString(BSTR text, BSTR* result) override;
    HRESULT EvaluateScript(IDispatch* control, BSTR language, BSTR scriptText, BSTR* output) override;
    HRESULT GetPageTime(float* seconds) override;
    HRESULT CreateEffectStack(IEffectStack** stack) override;
    HRESULT CreateOverlayEffectStack(IEffectStack** stack) override;
    HRESULT ResolveResources(IControlElement* control) override;
    HRESULT ReleaseEffectTargets() override;
    HRESULT StartEffect(LONG kind, IEffect** effect) override;
    HRESULT IsEffectAdditive(LONG kind, LONG* additive) override;
    HRESULT StartExtraEffect(IEffect* effect, LONG kind) override;
    HRESULT StopExtraEffects(LONG kind) override;
    HRESULT IsHiding(LONG* hiding) override;
    HRESULT IsTransitionRunning(LONG* running) override;
    HRESULT IsDisableEffectRunning(LONG* running) override;
    HRESULT GetBuddies(BSTR idList, LONG* count, IBuddyControl*** buddies) override;
    HRESULT GetControl(BSTR id, ILumaroControl** control) override;
    HRESULT PlaySound(ThemeSound* sound, LONG suppressible) override;
    HRESULT PlayControlSound(LONG kind) override;
    HRESULT ShowTooltipText(BSTR text) override;
    HRESULT ShowTooltip() override;
    HRESULT YieldPage(LONG yield) override;
    HRESULT GetScaledAspectRatio(float* ratio) override;
    HRESULT NotifyPage(IControlElement* control, LONG code, VARIANT firstParameter, VARIANT secondParameter,
                       VARIANT* result) override;
    HRESULT GetPendingWait(LONG* pending) override;
    HRESULT IsAnimationDisabled(LONG* disabled) override;
    HRESULT IsChromeShown(LONG* shown) override;
    HRESULT GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag) override;
    HRESULT IsRightToLeft(LONG* rightToLeft) override;
    HRESULT GetDroppedText(BSTR* text) override;
    HRESULT SetDroppedBitmap(const BYTE* bitmap, LONG size) override;
    HRESULT SelectControl(IDispatch* control) override;

    // IControlLayout.
    HRESULT GetLayout(LONG* resize, LONG* width, LONG* height, LONG* x, LONG* y) override;
    HRESULT GetRect(LONG* width, LONG* height, LONG* x, LONG* y) override;
    HRESULT SetDefaultWidthX(LONG width, LONG x) override;
    HRESULT SetDefaultHeightY(LONG height, LONG y) override;
    HRESULT SetSize(LONG width, LONG height) override;

    // An empty or missing text leaves the reference as it is; "-" sets additive 0 and "+"
    // additive 1 without an effect; any other text becomes an effect list of the page
    // (none in display mode 2, where no effect objects are made at all).
    HRESULT ResolveEffectReference(EffectReference& reference, IControlElement* control);

    OsdEngine* Engine() const { return engine_; }
    Page* GetPage() const { return page_; }
    // What an effect stack of the site visits.
    IEffect* OverlayEffect() const { return effects_.effects[kOverlayEffectKind].effect; }
    LONG OverlayEffectState() const { return overlayEffectState_; }
    IEffect* CurrentVisibilityEffect() const { return currentVisibility_.Get(); }
    IEffect* CurrentYieldEffect() const { return currentYield_.Get(); }
    IEffect* CurrentTransitionEffect() const { return currentTransition_.Get(); }
    IEffect* CurrentEnableEffect() const { return currentEnable_.Get(); }
    const std::vector<ExtraEffect>& ExtraEffects() const { return extraEffects_; }

private:
    // The effect StartEffect plays for a kind.
    IEffect* EffectOfKind(LONG kind) const;
    // Stops the effects of kinds first to last (those that exist).
    void StopEffects(LONG first, LONG last);
    // The rectangle of the page's control with that id; zero when any step fails.
    void GetControlRect(const wchar_t* id, LONG* x, LONG* y, LONG* width, LONG* height) const;
    // Resolves the icon, font, image, sound, effect and event records of one entry for
    // one target.
    void ResolveRecords(const ChildPropertyTable& entry, BYTE* target, IControlElement* control);

    ControlBaseValues base_;
    LONG x_ = 0;
    LONG y_ = 0;
    LONG width_ = 0;
    LONG height_ = 0;
    bool xFixed_ = false;
    bool yFixed_ = false;
    bool widthFixed_ = false;
    bool heightFixed_ = false;
    std::vector<ExtraEffect> extraEffects_;
    ComPtr<IEffect> currentVisibility_;
    ComPtr<IEffect> currentYield_;
    ComPtr<IEffect> currentTransition_;
    ComPtr<IEffect> currentEnable_;
    // The effect objects here are the site's own references; the sound handles are the
    // theme's sound records.
    ControlEffectValues effects_;
    LONG overlayEffectState_ = 1;
    OsdEngine* engine_;
    Page* page_;
    void* propertyBase_ = nullptr;
    LONG tableCount_ = 0;
    const ChildPropertyTable* tables_ = nullptr;
};
