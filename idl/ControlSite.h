#pragma once
// The host's site of one page element: what the host owns of it (identity, geometry,
// state, effects, sounds, tooltip) and the services it reaches the host by. Elements
// call it by slot: the operations are declared in slot order after IUnknown's three.
// Booleans marked VARIANT_BOOL are 0 or -1, the others 0 or non-zero; strings handed
// out are new BSTRs that the caller frees.
#include "idl/ControlInterfaces.h"
#include "idl/LumaroUIControls.h"
#include "platform/com/Dispatch.h"

// One entry of an element's skin attribute tables: an element name with its attribute
// records (declared with the skin attribute tables; passed through here).
struct ChildPropertyTable;
// The engine's drawing services, effects and effect stacks, a control's buddy face and a
// theme's sound definition: declared by the page drawing and the skins.
struct IOsdDrawService;
struct IEffect;
struct IEffectStack;
struct IBuddyControl;
struct ThemeSound;

struct IControlSite : IUnknown {
    static constexpr GUID Iid = MakeGuid("00941658-3C3D-4747-A016-1BFA036ED45A");

    // The rectangle in force; a put marks the value as the element's own, which the
    // layout no longer changes.
    virtual HRESULT GetWidth(LONG* width) = 0;
    virtual HRESULT GetHeight(LONG* height) = 0;
    virtual HRESULT SetWidth(LONG width) = 0;
    virtual HRESULT SetHeight(LONG height) = 0;
    // No redraw and no effect.
    virtual HRESULT SetVisible(VARIANT_BOOL visible) = 0;
    virtual HRESULT GetVisible(VARIANT_BOOL* visible) = 0;
    virtual HRESULT SetDisabled(VARIANT_BOOL disabled) = 0;
    virtual HRESULT GetDisabled(VARIANT_BOOL* disabled) = 0;
    // A copy of the id (null when there is none).
    virtual HRESULT GetId(BSTR* id) = 0;
    virtual HRESULT GetX(LONG* x) = 0;
    virtual HRESULT GetY(LONG* y) = 0;
    virtual HRESULT SetX(LONG x) = 0;
    virtual HRESULT SetY(LONG y) = 0;
    // Starts or stops the element's overlay effect.
    virtual HRESULT SetOverlayEffectState(LONG on) = 0;
    // The anchor point (reference position 0 to 8) of this element (empty id) or of the
    // page's element with that id.
    virtual HRESULT GetAnchorPoint(BSTR id, LONG anchor, LONG* x, LONG* y) = 0;
    // The engine's drawing services with a reference; null without an engine.
    virtual HRESULT GetDrawingContext(IOsdDrawService** drawService) = 0;
    // Loads the site's and the element's skin attributes and child elements; the
    // element's attribute tables are relative to propertyBase.
    virtual HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB,
                                   IControlElement* control, void* propertyBase, LONG tableCount,
                                   const ChildPropertyTable* tables) = 0;
    // Reads only the element's id, position, size, resize, visible and disabled.
    virtual HRESULT LoadSiteAttributes(IXMLDOMElement* element) = 0;
    // A new site with the skin values copied.
    virtual HRESULT Clone(IControlSite** site) = 0;
    virtual HRESULT RunAction(BSTR actionId, IDispatch* control) = 0;
    // The text, or the language string it names between two dollar signs.
    virtual HRESULT LookupString(BSTR text, BSTR* result) = 0;
    // Runs the script text and returns what it wrote.
    virtual HRESULT EvaluateScript(IDispatch* control, BSTR language, BSTR scriptText, BSTR* output) = 0;
    // Seconds since the page started.
    virtual HRESULT GetPageTime(float* seconds) = 0;
    virtual HRESULT CreateEffectStack(IEffectStack** stack) = 0;
    virtual HRESULT CreateOverlayEffectStack(IEffectStack** stack) = 0;
    // Resolves the effects, sounds, images, icons, fonts and events of the site and of
    // the element.
    virtual HRESULT ResolveResources(IControlElement* control) = 0;
    // Asks every effect the site or the element holds to drop its target.
    virtual HRESULT ReleaseEffectTargets() = 0;
    // Starts the element's effect of a kind (0 hide, 1 show, 2 to 12 the other kinds);
    // the effect goes out with a reference when effect is not null.
    virtual HRESULT StartEffect(LONG kind, IEffect** effect) = 0;
    virtual HRESULT IsEffectAdditive(LONG kind, LONG* additive) = 0;
    // S_FALSE when nothing was started.
    virtual HRESULT StartExtraEffect(IEffect* effect, LONG kind) = 0;
    virtual HRESULT StopExtraEffects(LONG kind) = 0;
    virtual HRESULT IsHiding(LONG* hiding) = 0;
    virtual HRESULT IsTransitionRunning(LONG* running) = 0;
    virtual HRESULT IsDisableEffectRunning(LONG* running) = 0;
    // The buddy faces of the page's controls named in the comma-separated list, in a
    // task-memory array of references.
    virtual HRESULT GetBuddies(BSTR idList, LONG* count, IBuddyControl*** buddies) = 0;
    virtual HRESULT GetControl(BSTR id, ILumaroControl** control) = 0;
    virtual HRESULT PlaySound(ThemeSound* sound, LONG suppressible) = 0;
    // Plays the site's sound of a kind (0 focus, 1 select, 2 visibility on, 3 visibility
    // off, 4 page in, 5 page out); E_INVALIDARG for another kind.
    virtual HRESULT PlayControlSound(LONG kind) = 0;
    virtual HRESULT ShowTooltipText(BSTR text) = 0;
    virtual HRESULT ShowTooltip() = 0;
    // Starts the yield effects of the whole page (on when yield is non-zero).
    virtual HRESULT YieldPage(LONG yield) = 0;
    virtual HRESULT GetScaledAspectRatio(float* ratio) = 0;
    // Hands a control notification to the page script.
    virtual HRESULT NotifyPage(IControlElement* control, LONG code, VARIANT firstParameter, VARIANT secondParameter,
                               VARIANT* result) = 0;
    virtual HRESULT GetPendingWait(LONG* pending) = 0;
    virtual HRESULT IsAnimationDisabled(LONG* disabled) = 0;
    virtual HRESULT IsChromeShown(LONG* shown) = 0;
    virtual HRESULT GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag) = 0;
    virtual HRESULT IsRightToLeft(LONG* rightToLeft) = 0;
    virtual HRESULT GetDroppedText(BSTR* text) = 0;
    // Keeps a dropped bitmap (a DIB of that many bytes) for the page to read; (null, 0)
    // withdraws it.
    virtual HRESULT SetDroppedBitmap(const BYTE* bitmap, LONG size) = 0;
    // The page script's select handler for the control.
    virtual HRESULT SelectControl(IDispatch* control) = 0;
};

// The layout's side of a site: the declared values and the rectangle in force, which the
// layout writes only where the element did not write them itself.
struct IControlLayout : IUnknown {
    static constexpr GUID Iid = MakeGuid("9B9CCB0B-3A82-4B26-8BD8-6226540D5DBF");

    // The declared resize bits (1 height, 2 width), size and position.
    virtual HRESULT GetLayout(LONG* resize, LONG* width, LONG* height, LONG* x, LONG* y) = 0;
    virtual HRESULT GetRect(LONG* width, LONG* height, LONG* x, LONG* y) = 0;
    virtual HRESULT SetDefaultWidthX(LONG width, LONG x) = 0;
    virtual HRESULT SetDefaultHeightY(LONG height, LONG y) = 0;
    // Replaces the declared size.
    virtual HRESULT SetSize(LONG width, LONG height) = 0;
};
