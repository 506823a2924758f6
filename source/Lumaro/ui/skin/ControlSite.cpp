/*
 * Keeps the state of one page element and passes its requests on to the engine and page.
 * LoadProperties reads names and texts from XML and remembers the control's tables;
 * ResolveResources later uses those tables to turn the names into images, fonts, sounds, effects
 * and listeners, so it has to run after the load. StartEffect then plays the resolved effects and
 * records the current one of each group, which the query methods read. Geometry is held twice: the
 * declared values in base_ and the rectangle in force in x_, y_, width_ and height_.
 */
#include "Lumaro/ui/skin/ControlSite.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/AnchorPoint.h"
#include "Lumaro/ui/skin/ChildElements.h"
#include "Lumaro/ui/skin/HostPropertyTables.h"
#include "Lumaro/ui/skin/StyleParser.h"
#include "Lumaro/ui/skin/Theme.h"
#include "idl/ControlChildren.h"
#include "idl/UpdateListener.h"
#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"

#include <cwchar>
#include <iterator>
#include <memory>

namespace {

// The index is the effect kind. The twelve entries cover kinds 0 to 11, so the overlay kind 12
// falls past the end and gets no group.
constexpr LONG kGroupOfKind[] = {0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3};

// Guards the indexing of the effect array for kinds that come from a caller.
bool IsEffectKind(LONG kind)
{
    return kind >= 0 && kind < kEffectKindCount;
}

// Starts effect with kind unless it is null, and hands it out with a reference.
void StartAndHandOut(IEffect* chosen, LONG kind, IEffect** effect)
{
    if (effect) {
        *effect = chosen;
        if (chosen)
            chosen->AddRef();
    }
    // The start comes after the caller's reference is taken, so the pointer handed out is already
    // held while Start runs.
    if (chosen)
        chosen->Start(kind);
}

// A null source leaves the target alone, so a cloned site keeps its own default for a text that
// was never set.
void CopyTaskString(wchar_t** target, const wchar_t* source)
{
    if (source)
        StoreTaskString(target, source);
}

bool HasText(const wchar_t* text)
{
    return text && *text;
}

// Replaces the reference's effect by the page's effect list of its text, and its state by
// whether that list is additive.
HRESULT ReplaceByEffectList(Page& page, EffectReference& reference, IControlElement* control)
{
    // The field owns its effect and CreateEffectList writes straight into it. Without this
    // release, resolving the same reference a second time would lose the first effect's reference.
    if (reference.effect) {
        reference.effect->Release();
        reference.effect = nullptr;
    }
    LONG additive = 0;
    const HRESULT hr = page.CreateEffectList(reference.effectText, control, &reference.effect, &additive);
    // additive starts at 0, so the state becomes 0 if the page leaves the value untouched.
    reference.state = static_cast<WORD>(additive);
    return hr;
}

} // namespace

LONG EffectGroupOfKind(LONG kind)
{
    return kind >= 0 && kind < static_cast<LONG>(std::size(kGroupOfKind)) ? kGroupOfKind[kind] : -1;
}

// The engine and page are plain pointers that the site does not keep alive, and either may be
// null. Methods that need them test first and differ in the answer: some return S_OK with a
// neutral value, others E_UNEXPECTED.
ControlSite::ControlSite(OsdEngine* engine, Page* page) : engine_(engine), page_(page)
{
    StoreTaskString(&base_.id, L"");
    // State 1 means additive, so a kind whose effect text is missing still admits extra effects in
    // StartExtraEffect.
    for (EffectReference& reference : effects_.effects)
        reference.state = 1;
}

// The effects in this array are raw pointers that own a reference, so they need an explicit
// release. The current and extra effects are ComPtr members and release themselves.
ControlSite::~ControlSite()
{
    for (EffectReference& reference : effects_.effects)
        if (reference.effect)
            reference.effect->Release();
}

HRESULT ControlSite::GetWidth(LONG* width)
{
    if (!width)
        return E_POINTER;
    *width = width_;
    return S_OK;
}

HRESULT ControlSite::GetHeight(LONG* height)
{
    if (!height)
        return E_POINTER;
    *height = height_;
    return S_OK;
}

// Marks the width as fixed, after which SetDefaultWidthX no longer changes it. The other three
// geometry setters work the same way for their own value.
HRESULT ControlSite::SetWidth(LONG width)
{
    width_ = width;
    widthFixed_ = true;
    return S_OK;
}

HRESULT ControlSite::SetHeight(LONG height)
{
    height_ = height;
    heightFixed_ = true;
    return S_OK;
}

// Records the flag as 0 or 1 only. It starts no visibility effect; that is left to StartEffect.
HRESULT ControlSite::SetVisible(VARIANT_BOOL visible)
{
    base_.visible = visible != 0 ? 1 : 0;
    return S_OK;
}

HRESULT ControlSite::GetVisible(VARIANT_BOOL* visible)
{
    if (!visible)
        return E_POINTER;
    *visible = base_.visible ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ControlSite::SetDisabled(VARIANT_BOOL disabled)
{
    base_.disabled = disabled != 0 ? 1 : 0;
    return S_OK;
}

HRESULT ControlSite::GetDisabled(VARIANT_BOOL* disabled)
{
    if (!disabled)
        return E_POINTER;
    *disabled = base_.disabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// A site with a null id succeeds with a null string, so E_OUTOFMEMORY is returned only when
// copying an existing id fails. The caller frees the string.
HRESULT ControlSite::GetId(BSTR* id)
{
    if (!id)
        return E_POINTER;
    *id = nullptr;
    if (!base_.id)
        return S_OK;
    *id = SysAllocString(base_.id);
    return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT ControlSite::GetX(LONG* x)
{
    if (!x)
        return E_POINTER;
    *x = x_;
    return S_OK;
}

HRESULT ControlSite::GetY(LONG* y)
{
    if (!y)
        return E_POINTER;
    *y = y_;
    return S_OK;
}

HRESULT ControlSite::SetX(LONG x)
{
    x_ = x;
    xFixed_ = true;
    return S_OK;
}

HRESULT ControlSite::SetY(LONG y)
{
    y_ = y;
    yFixed_ = true;
    return S_OK;
}

HRESULT ControlSite::SetOverlayEffectState(LONG on)
{
    // The wish is stored even when there is no overlay effect yet, and OverlayEffectState reports
    // it.
    overlayEffectState_ = on;
    IEffect* overlay = OverlayEffect();
    if (!overlay)
        return S_OK;
    // Asking first avoids starting an effect that already runs or stopping one that does not.
    // Calling twice with the same state is therefore harmless to the effect.
    LONG running = 0;
    overlay->IsRunning(&running);
    if (on && !running)
        overlay->Start(kOverlayEffectKind);
    else if (!on && running)
        overlay->Stop();
    return S_OK;
}

// Goes from the id to the page's control, then to its element, its site and that site's layout
// interface. The outputs are zeroed first, so leaving at any step yields an empty rectangle.
void ControlSite::GetControlRect(const wchar_t* id, LONG* x, LONG* y, LONG* width, LONG* height) const
{
    *x = *y = *width = *height = 0;
    ComPtr<ILumaroControl> control;
    ComPtr<IControlElement> element;
    ComPtr<IControlSite> site;
    ComPtr<IControlLayout> layout;
    if (!page_ || FAILED(page_->GetControl(id, &control)) || !control
        || FAILED(control->QueryInterface(IControlElement::Iid, reinterpret_cast<void**>(&element)))
        || FAILED(element->GetSite(&site)) || !site
        || FAILED(site->QueryInterface(IControlLayout::Iid, reinterpret_cast<void**>(&layout))))
        return;
    // GetRect takes width and height before x and y, hence the order of the indexes. The local
    // array keeps a failed call from leaving partial values in the outputs.
    LONG rect[4] = {};
    if (SUCCEEDED(layout->GetRect(&rect[2], &rect[3], &rect[0], &rect[1]))) {
        *x = rect[0];
        *y = rect[1];
        *width = rect[2];
        *height = rect[3];
    }
}

HRESULT ControlSite::GetAnchorPoint(BSTR id, LONG anchor, LONG* x, LONG* y)
{
    if (!x || !y)
        return E_POINTER;
    // The site's own rectangle is the default, and a non-empty id replaces all four values. For a
    // rectangle at (10, 20) of size 101 by 50, anchor 8 gives (60, 45).
    LONG left = x_;
    LONG top = y_;
    LONG width = width_;
    LONG height = height_;
    if (SysStringLen(id) > 0)
        GetControlRect(id, &left, &top, &width, &height);
    AnchorPoint(anchor, left, top, width, height, x, y);
    return S_OK;
}

// Without an engine the call succeeds with a null service, so callers must test the pointer as
// well as the result.
HRESULT ControlSite::GetDrawingContext(IOsdDrawService** drawService)
{
    if (!drawService)
        return E_POINTER;
    *drawService = nullptr;
    if (!engine_)
        return S_OK;
    return engine_->QueryInterface(IOsdDrawService::Iid, reinterpret_cast<void**>(drawService));
}

// Reads the same element in three passes: the common values, the effects, sounds and tooltip, and
// last the control's own tables. A failure in an earlier pass skips the later ones.
HRESULT ControlSite::LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB,
                                    IControlElement* control, void* propertyBase, LONG tableCount,
                                    const ChildPropertyTable* tables)
{
    if (HRESULT hr = PropertyTable::LoadFromXml(&kControlBaseTable, element, resolverA, resolverB, &base_); FAILED(hr))
        return hr;
    if (HRESULT hr = PropertyTable::LoadFromXml(&kControlEffectsTable, element, resolverA, resolverB, &effects_);
        FAILED(hr))
        return hr;
    const HRESULT hr = LoadChildElements(tables, tableCount, element, resolverA, resolverB, control, propertyBase);
    // S_FALSE counts as success here, so the tables are also remembered for an element without
    // children. The pointers are borrowed: the property block and the tables must stay valid for
    // as long as ResolveResources or ReleaseEffectTargets may be called.
    if (SUCCEEDED(hr)) {
        propertyBase_ = propertyBase;
        tableCount_ = tableCount;
        tables_ = tables;
    }
    return hr;
}

// Fills the common values alone, without resolvers. It remembers no tables, so on a site loaded
// only this way ResolveResources handles just the site's own effects and sounds.
HRESULT ControlSite::LoadSiteAttributes(IXMLDOMElement* element)
{
    return PropertyTable::LoadFromXml(&kControlBaseTable, element, nullptr, nullptr, &base_);
}

// Copies what the skin declared, not what was resolved. The copy starts with no effect objects,
// sound handles, property tables or rectangle in force, and needs its own ResolveResources call
// before its effects can play.
HRESULT ControlSite::Clone(IControlSite** site)
{
    if (!site)
        return E_POINTER;
    *site = nullptr;
    // The copy belongs to the page being loaded, which need not be the page of this site.
    ComPtr<ControlSite> copy = MakeComObject<ControlSite>(engine_, engine_ ? engine_->Pages().LoadingPage() : nullptr);
    if (!copy)
        return E_OUTOFMEMORY;
    copy->base_.resize = base_.resize;
    CopyTaskString(&copy->base_.id, base_.id);
    copy->base_.visible = base_.visible;
    copy->base_.disabled = base_.disabled;
    copy->base_.position[0] = base_.position[0];
    copy->base_.position[1] = base_.position[1];
    copy->base_.size[0] = base_.size[0];
    copy->base_.size[1] = base_.size[1];
    // Only the text is copied, since an effect object belongs to the site that made it. The "+"
    // and "-" states are worked out again from the text when the copy is resolved.
    for (LONG kind = 0; kind < kEffectKindCount; ++kind)
        CopyTaskString(&copy->effects_.effects[kind].effectText, effects_.effects[kind].effectText);
    for (LONG kind = 0; kind < kControlSoundCount; ++kind)
        CopyTaskString(&copy->effects_.sounds[kind].name, effects_.sounds[kind].name);
    CopyTaskString(&copy->effects_.tooltip, effects_.tooltip);
    *site = copy.Detach();
    return S_OK;
}

HRESULT ControlSite::RunAction(BSTR actionId, IDispatch* control)
{
    if (!engine_ || !page_)
        return E_UNEXPECTED;
    return engine_->Site().RunAction(*page_, BstrView(actionId).data(), control);
}

HRESULT ControlSite::LookupString(BSTR text, BSTR* result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!engine_)
        return E_UNEXPECTED;
    return engine_->Resources().LookupString(BstrView(text).data(), result);
}

HRESULT ControlSite::EvaluateScript(IDispatch* control, BSTR language, BSTR scriptText, BSTR* output)
{
    if (!output)
        return E_POINTER;
    *output = nullptr;
    if (!engine_)
        return E_UNEXPECTED;
    return engine_->Site().EvaluateScript(control, language, scriptText, output);
}

HRESULT ControlSite::GetPageTime(float* seconds)
{
    if (!seconds)
        return E_POINTER;
    *seconds = 0.0f;
    if (!engine_)
        return S_OK;
    // The chrome page runs on a clock of its own; other pages, and a site without a page, use the
    // page clock. The factor turns a clock value of 2500 into 2.5 seconds.
    const bool chrome = page_ && page_ == engine_->Pages().ChromePage();
    *seconds = static_cast<float>(chrome ? engine_->Pages().ChromeClock() : engine_->Pages().PageClock()) * 0.001f;
    return S_OK;
}

// Differs from CreateOverlayEffectStack only in the second argument, 0 here and 1 there.
HRESULT ControlSite::CreateEffectStack(IEffectStack** stack)
{
    if (!stack)
        return E_POINTER;
    *stack = nullptr;
    return engine_ ? engine_->Plugins().CreateEffectStack(this, 0, stack) : E_UNEXPECTED;
}

HRESULT ControlSite::CreateOverlayEffectStack(IEffectStack** stack)
{
    if (!stack)
        return E_POINTER;
    *stack = nullptr;
    return engine_ ? engine_->Plugins().CreateEffectStack(this, 1, stack) : E_UNEXPECTED;
}

HRESULT ControlSite::ResolveEffectReference(EffectReference& reference, IControlElement* control)
{
    const wchar_t* text = reference.effectText;
    if (!HasText(text))
        return S_OK;
    // The signs are handled before the engine and display mode are tested, so they set the state
    // even where no effect can be made.
    if (std::wcscmp(text, L"-") == 0 || std::wcscmp(text, L"+") == 0) {
        reference.state = text[0] == L'+' ? 1 : 0;
        return S_OK;
    }
    if (!engine_ || !page_ || engine_->Frame().DisplayMode() == osmXcard)
        return S_OK;
    return ReplaceByEffectList(*page_, reference, control);
}

// Adds each record's offset to the target's address and reads the field there as the structure its
// type implies. The table must therefore describe exactly the memory that target points to. An
// empty name or a missing theme leaves the handle unchanged.
void ControlSite::ResolveRecords(const ChildPropertyTable& entry, BYTE* target, IControlElement* control)
{
    Theme* theme = engine_ ? engine_->Resources().CurrentTheme() : nullptr;
    for (LONG index = 0; index < entry.recordCount; ++index) {
        const PropertyTable& record = entry.records[index];
        BYTE* field = target + record.offset;
        switch (record.type) {
        case ptIcon: {
            auto& handle = *reinterpret_cast<NamedHandle*>(field);
            if (HasText(handle.name) && engine_)
                engine_->Frame().AcquireImage(handle.name, 1600, 1200,
                                              reinterpret_cast<ImageResource**>(&handle.handle));
            break;
        }
        case ptFont: {
            auto& handle = *reinterpret_cast<NamedHandle*>(field);
            if (HasText(handle.name) && theme)
                handle.handle = theme->GetFont(handle.name);
            break;
        }
        case ptImage: {
            auto& handle = *reinterpret_cast<NamedHandle*>(field);
            ImageDefinition* definition = nullptr;
            // The definition is stored only on success, so a failed lookup keeps the previous
            // handle.
            if (HasText(handle.name) && theme && SUCCEEDED(theme->GetImageDef(engine_, handle.name, true, &definition)))
                handle.handle = definition;
            break;
        }
        case ptSound: {
            auto& handle = *reinterpret_cast<NamedHandle*>(field);
            if (HasText(handle.name) && theme)
                handle.handle = theme->GetSound(engine_, handle.name);
            break;
        }
        case ptEffect: {
            auto& reference = *reinterpret_cast<EffectReference*>(field);
            if (reference.effectText && page_ && engine_ && engine_->Frame().DisplayMode() != osmXcard)
                ReplaceByEffectList(*page_, reference, control);
            break;
        }
        case ptEvent: {
            // The field is the string pointer itself, not a NamedHandle. The text names a page
            // event, and the control becomes its listener if it implements IUpdateListener.
            const wchar_t* name = *reinterpret_cast<wchar_t**>(field);
            ComPtr<IUpdateListener> listener;
            if (HasText(name) && page_ && control
                && SUCCEEDED(control->QueryInterface(IUpdateListener::Iid, reinterpret_cast<void**>(&listener))))
                page_->AddEventListener(name, listener.Get());
            break;
        }
        default:
            break;
        }
    }
}

// Handles the site's own effects first, then its sounds, then the control's tables. Single
// failures are not reported; the result is S_OK and the field concerned stays unresolved.
HRESULT ControlSite::ResolveResources(IControlElement* control)
{
    for (EffectReference& reference : effects_.effects)
        ResolveEffectReference(reference, control);
    Theme* theme = engine_ ? engine_->Resources().CurrentTheme() : nullptr;
    for (NamedHandle& sound : effects_.sounds)
        if (HasText(sound.name) && theme)
            sound.handle = theme->GetSound(engine_, sound.name);
    for (LONG index = 0; index < tableCount_; ++index) {
        const ChildPropertyTable& entry = tables_[index];
        // Plain entries share the one property block given to LoadProperties, while repeated
        // entries have an array of items kept by the control.
        if (!entry.repeated) {
            ResolveRecords(entry, static_cast<BYTE*>(propertyBase_), control);
            continue;
        }
        ComPtr<IControlChildren> children;
        if (!control || !entry.childName
            || FAILED(control->QueryInterface(IControlChildren::Iid, reinterpret_cast<void**>(&children))))
            continue;
        const Bstr childName(entry.childName);
        LONG count = 0;
        void* first = nullptr;
        LONG itemSize = 0;
        if (FAILED(children->GetChildArray(childName.Get(), &count, &first, &itemSize)) || !first)
            continue;
        // The item type is unknown here, so items are reached by byte steps: with an item size of
        // 40, item 2 starts 80 bytes after the first.
        for (LONG item = 0; item < count; ++item)
            ResolveRecords(entry, static_cast<BYTE*>(first) + static_cast<std::ptrdiff_t>(item) * itemSize, control);
    }
    return S_OK;
}

// Asks the effects to let go of their targets but keeps the site's references to them. It covers
// the site's own effects, the extra ones and the effect records of plain entries.
HRESULT ControlSite::ReleaseEffectTargets()
{
    for (EffectReference& reference : effects_.effects)
        if (reference.effect)
            reference.effect->ReleaseTarget();
    for (ExtraEffect& extra : extraEffects_)
        extra.effect->ReleaseTarget();
    for (LONG index = 0; index < tableCount_; ++index) {
        const ChildPropertyTable& entry = tables_[index];
        if (entry.repeated)
            continue;
        for (LONG record = 0; record < entry.recordCount; ++record) {
            // Other record types store something else at their offset, so reading them as an
            // EffectReference would be invalid.
            if (entry.records[record].type != ptEffect)
                continue;
            auto* reference =
                reinterpret_cast<EffectReference*>(static_cast<BYTE*>(propertyBase_) + entry.records[record].offset);
            if (reference->effect)
                reference->effect->ReleaseTarget();
        }
    }
    return S_OK;
}

IEffect* ControlSite::EffectOfKind(LONG kind) const
{
    if (kind == 0)
        return effects_.effects[1].effect;
    if (kind == 1)
        return effects_.effects[0].effect;
    return IsEffectKind(kind) ? effects_.effects[kind].effect : nullptr;
}

// Both bounds must be valid effect indexes, as they are not checked. StartEffect passes constants.
void ControlSite::StopEffects(LONG first, LONG last)
{
    for (LONG kind = first; kind <= last; ++kind)
        if (IEffect* effect = effects_.effects[kind].effect)
            effect->Stop();
}

// Stops the effects of the kind's whole group before starting the chosen one, so two of a group do
// not run together. Kind 6, for example, stops 4 to 9, makes effect 6 the current transition and
// starts it. A returned effect carries a reference that the caller must release.
HRESULT ControlSite::StartEffect(LONG kind, IEffect** effect)
{
    if (effect)
        *effect = nullptr;
    // Points at the ComPtr member of the group. std::addressof is needed because the class's own &
    // yields the address of the inner interface pointer.
    ComPtr<IEffect>* current = nullptr;
    switch (EffectGroupOfKind(kind)) {
    case 0:
        StopEffects(0, 1);
        current = std::addressof(currentVisibility_);
        break;
    case 1:
        StopEffects(2, 3);
        current = std::addressof(currentYield_);
        break;
    case 2:
        StopEffects(4, 9);
        current = std::addressof(currentTransition_);
        break;
    case 3:
        StopEffects(10, 11);
        current = std::addressof(currentEnable_);
        break;
    default:
        // The overlay effect belongs to no group, so it starts without stopping others and is not
        // handed out. Any other kind without a group is ignored with S_OK.
        if (kind == kOverlayEffectKind && OverlayEffect())
            OverlayEffect()->Start(kOverlayEffectKind);
        return S_OK;
    }
    // The choice is recorded even when it is null, so an earlier effect of the group no longer
    // counts as the current one.
    IEffect* chosen = EffectOfKind(kind);
    *current = chosen;
    StartAndHandOut(chosen, kind, effect);
    return S_OK;
}

// The state is 0 or 1 as set when the reference was resolved. A kind outside the array reads as
// additive.
HRESULT ControlSite::IsEffectAdditive(LONG kind, LONG* additive)
{
    if (!additive)
        return E_POINTER;
    *additive = IsEffectKind(kind) ? effects_.effects[kind].state : 1;
    return S_OK;
}

// Extra effects of the group's other kinds are dropped first, even if the new one is then refused.
// S_FALSE means nothing was started, because the effect is null or the kind is not additive.
HRESULT ControlSite::StartExtraEffect(IEffect* effect, LONG kind)
{
    StopExtraEffects(kind);
    LONG additive = 0;
    IsEffectAdditive(kind, &additive);
    if (!effect || !additive)
        return S_FALSE;
    // The list takes its own reference before the start and keeps it until a later call drops the
    // entry or the site ends.
    extraEffects_.push_back({kind, effect});
    effect->Start(kind);
    return S_OK;
}

// Drops the extra effects whose kind is in the same group but differs from the given one. Kind 5,
// for example, removes extras of kinds 4 and 7 and keeps those of kinds 5 and 10. A kind without a
// group removes nothing.
HRESULT ControlSite::StopExtraEffects(LONG kind)
{
    if (kind == -1)
        return S_OK;
    const LONG group = EffectGroupOfKind(kind);
    // The index advances only when nothing was erased, because erasing moves the next entry into
    // the current place.
    for (size_t index = 0; index < extraEffects_.size();) {
        ExtraEffect& extra = extraEffects_[index];
        if (group >= 0 && extra.kind != -1 && extra.kind != kind && EffectGroupOfKind(extra.kind) == group) {
            extra.effect->ReleaseTarget();
            extraEffects_.erase(extraEffects_.begin() + static_cast<std::ptrdiff_t>(index));
        } else {
            ++index;
        }
    }
    return S_OK;
}

HRESULT ControlSite::IsHiding(LONG* hiding)
{
    if (!hiding)
        return E_POINTER;
    *hiding = 0;
    // Slot 1 holds the effect played for hiding. The answer is 1 only while it is both the current
    // visibility effect and still running, so a site being shown reads 0.
    IEffect* offEffect = effects_.effects[1].effect;
    if (offEffect && currentVisibility_.Get() == offEffect) {
        LONG running = 0;
        offEffect->IsRunning(&running);
        *hiding = running ? 1 : 0;
    }
    return S_OK;
}

// Looks at the transition last chosen by StartEffect; without one the answer stays 0.
HRESULT ControlSite::IsTransitionRunning(LONG* running)
{
    if (!running)
        return E_POINTER;
    *running = 0;
    if (currentTransition_)
        currentTransition_->IsRunning(running);
    return S_OK;
}

HRESULT ControlSite::IsDisableEffectRunning(LONG* running)
{
    if (!running)
        return E_POINTER;
    *running = 0;
    if (IEffect* disable = effects_.effects[10].effect)
        disable->IsRunning(running);
    return S_OK;
}

// Both outputs are cleared before the engine and page are tested, so a failure there leaves a
// count of 0 and a null array.
HRESULT ControlSite::GetBuddies(BSTR idList, LONG* count, IBuddyControl*** buddies)
{
    if (!count || !buddies)
        return E_POINTER;
    *count = 0;
    *buddies = nullptr;
    if (!engine_ || !page_)
        return E_UNEXPECTED;
    return engine_->GetBuddies(*page_, BstrView(idList).data(), count, buddies);
}

HRESULT ControlSite::GetControl(BSTR id, ILumaroControl** control)
{
    if (!control)
        return E_POINTER;
    *control = nullptr;
    if (!page_)
        return E_UNEXPECTED;
    return page_->GetControl(BstrView(id).data(), control);
}

HRESULT ControlSite::PlaySound(ThemeSound* sound, LONG suppressible)
{
    if (!engine_)
        return S_OK;
    // A null sound is passed on with the priority off; the test only protects the read of
    // highPriority.
    return engine_->Resources().PlaySiteSound(sound, sound && sound->highPriority != 0, suppressible != 0);
}

HRESULT ControlSite::PlayControlSound(LONG kind)
{
    bool throttled = false;
    // The kind is checked before it indexes the sounds, and a failure returns at once. The handle
    // used below stays null until ResolveResources has found the sound.
    if (HRESULT hr = ThemeResources::IsThrottledSoundKind(kind, &throttled); FAILED(hr))
        return hr;
    return PlaySound(static_cast<ThemeSound*>(effects_.sounds[kind].handle), throttled ? 1 : 0);
}

HRESULT ControlSite::ShowTooltipText(BSTR text)
{
    if (!page_)
        return E_UNEXPECTED;
    return page_->CallShowTooltip(text);
}

HRESULT ControlSite::ShowTooltip()
{
    // A missing tooltip is sent to the page as an empty text.
    const Bstr tooltip(effects_.tooltip ? effects_.tooltip : L"");
    return ShowTooltipText(tooltip.Get());
}

HRESULT ControlSite::YieldPage(LONG yield)
{
    if (!engine_ || !page_)
        return S_OK;
    return engine_->YieldPage(*page_, yield);
}

HRESULT ControlSite::GetScaledAspectRatio(float* ratio)
{
    if (!ratio)
        return E_POINTER;
    *ratio = 0.0f;
    if (!engine_)
        return E_UNEXPECTED;
    *ratio = engine_->Frame().GetScaledAspectRatio();
    return S_OK;
}

HRESULT ControlSite::NotifyPage(IControlElement* control, LONG code, VARIANT firstParameter, VARIANT secondParameter,
                                VARIANT* result)
{
    if (!engine_)
        return S_OK;
    // The page is passed on as it is, so the engine may receive a null page here.
    return engine_->NotifyPage(page_, control, code, firstParameter, secondParameter, result);
}

HRESULT ControlSite::GetPendingWait(LONG* pending)
{
    if (!pending)
        return E_POINTER;
    *pending = engine_ && engine_->Waits().PendingWait() ? 1 : 0;
    return S_OK;
}

HRESULT ControlSite::IsAnimationDisabled(LONG* disabled)
{
    if (!disabled)
        return E_POINTER;
    *disabled = 0;
    BOOL flag = FALSE;
    // A missing engine or a failed query reads as animation not disabled.
    if (engine_ && SUCCEEDED(engine_->Draw().IsAnimationDisabled(&flag)))
        *disabled = flag ? 1 : 0;
    return S_OK;
}

HRESULT ControlSite::IsChromeShown(LONG* shown)
{
    if (!shown)
        return E_POINTER;
    *shown = 0;
    return engine_ ? engine_->IsChromeShown(shown) : S_OK;
}

HRESULT ControlSite::GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag)
{
    // Without an engine the outputs are not written, so the caller must test the result before
    // reading them.
    return engine_ ? engine_->GetPlayerItemInfo(kind, firstText, secondText, flag) : E_UNEXPECTED;
}

HRESULT ControlSite::IsRightToLeft(LONG* rightToLeft)
{
    if (!rightToLeft)
        return E_POINTER;
    *rightToLeft = 0;
    return engine_ ? engine_->Resources().IsRightToLeft(rightToLeft) : S_OK;
}

HRESULT ControlSite::GetDroppedText(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    return engine_ ? engine_->Input().GetDroppedText(text) : E_UNEXPECTED;
}

HRESULT ControlSite::SetDroppedBitmap(const BYTE* bitmap, LONG size)
{
    return engine_ ? engine_->Input().SetDroppedBitmap(bitmap, size) : E_UNEXPECTED;
}

HRESULT ControlSite::SelectControl(IDispatch* control)
{
    if (!engine_)
        return S_OK;
    return engine_->SelectControl(page_, control);
}

// Returns the geometry declared in the skin or set by SetSize, whereas GetRect returns the
// rectangle in force.
HRESULT ControlSite::GetLayout(LONG* resize, LONG* width, LONG* height, LONG* x, LONG* y)
{
    if (!resize || !width || !height || !x || !y)
        return E_POINTER;
    *resize = base_.resize;
    *width = base_.size[0];
    *height = base_.size[1];
    *x = base_.position[0];
    *y = base_.position[1];
    return S_OK;
}

HRESULT ControlSite::GetRect(LONG* width, LONG* height, LONG* x, LONG* y)
{
    if (!width || !height || !x || !y)
        return E_POINTER;
    *width = width_;
    *height = height_;
    *x = x_;
    *y = y_;
    return S_OK;
}

// Applies a computed value only where no setter has fixed one. After SetWidth(200), a call with
// width 50 and x 10 keeps the width at 200 but still moves x to 10, unless SetX was called too.
HRESULT ControlSite::SetDefaultWidthX(LONG width, LONG x)
{
    if (!widthFixed_)
        width_ = width;
    if (!xFixed_)
        x_ = x;
    return S_OK;
}

HRESULT ControlSite::SetDefaultHeightY(LONG height, LONG y)
{
    if (!heightFixed_)
        height_ = height;
    if (!yFixed_)
        y_ = y;
    return S_OK;
}

// Changes the declared size, which GetLayout reports and Clone copies. The width and height in
// force stay as they are.
HRESULT ControlSite::SetSize(LONG width, LONG height)
{
    base_.size[0] = width;
    base_.size[1] = height;
    return S_OK;
}
