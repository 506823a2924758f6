// What a group does each frame and at transitions: it appends itself and its children
// to the engine's draw list, passes the time on, starts the effects of a kind on its
// subtree, spreads its own effect over additive children and cascades an effect over
// its elements one after another.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/effects/EffectStack.h"
#include "Lumaro/ui/layout/Group.h"

namespace {

// The element's state as its site reports it.
struct SiteState {
    // The defaults describe an element that is hidden and has no area.
    LONG x = 0;
    LONG y = 0;
    LONG width = 0;
    LONG height = 0;
    bool visible = false;
    bool hiding = false;
};

// A null site yields the defaults, so DrawControl draws nothing for such an element and
// OnTimeElapsed passes it no time on that account.
SiteState ReadState(IControlSite* site)
{
    SiteState state;
    if (!site)
        return state;
    VARIANT_BOOL visible = VARIANT_FALSE;
    LONG hiding = 0;
    site->GetX(&state.x);
    site->GetY(&state.y);
    site->GetWidth(&state.width);
    site->GetHeight(&state.height);
    site->GetVisible(&visible);
    site->IsHiding(&hiding);
    state.visible = visible != VARIANT_FALSE;
    state.hiding = hiding != 0;
    return state;
}

// A null site or a failed query counts as not additive, so callers may use the site without a
// further check once this returns true.
bool IsAdditive(IControlSite* site, LONG kind)
{
    LONG additive = 0;
    return site && SUCCEEDED(site->IsEffectAdditive(kind, &additive)) && additive != 0;
}

// A copy of the effect bound to the element and marked, started as its site's extra
// effect of the kind.
void StartCopy(IEffect* effect, IControlElement* element, IControlSite* site, LONG kind)
{
    // Each element gets a clone of its own because an effect is bound to one target. Binding and
    // marking come before the start.
    ComPtr<IEffect> copy;
    if (FAILED(effect->Clone(&copy)) || !copy)
        return;
    copy->SetTarget(element);
    copy->SuppressCascade();
    site->StartExtraEffect(copy.Get(), kind);
}

// Adds a control to the draw list and draws it (its Draw or DrawOverlay) when it shows:
// visible with an area outside a hidden group, or while its hide effect runs.
void DrawControl(OsdEngine& engine, IControlElement* element, bool xcard, HRESULT (IControlElement::*draw)())
{
    // The control joins the draw list even when it is not drawn. Layer order 0 is the mark Draw
    // and DrawOverlay set for a hidden group; a control's own running hide effect overrides both
    // that mark and the area test, except under osmXcard.
    const SiteState state = ReadState(Group::SiteOfElement(element).Get());
    engine.Frame().AddToDrawList(element);
    const bool shown = state.visible && engine.Frame().LayerOrder() != 0;
    if ((state.width > 0 && state.height > 0 && shown) || (!xcard && state.hiding)) {
        engine.Draw().SetGroupRect(state.x, state.y, state.width, state.height, FALSE);
        (element->*draw)();
    }
}

} // namespace

HRESULT Group::Draw()
{
    if (!site_ || !engine_)
        return E_FAIL;
    const SiteState own = ReadState(site_.Get());
    const bool xcard = engine_->Frame().DisplayMode() == osmXcard;
    // Viewport and layer order are engine state that the children read while drawing, so both are
    // saved here and put back at the end for the siblings that follow.
    const RECT savedViewport = engine_->Frame().Viewport();
    // Replaces the viewport in force rather than intersecting with it. A group at x = 100 with
    // width 300 clips from 100 to 400.
    if (values_.clip)
        engine_->Frame().SetViewport(RECT{own.x, own.y, own.x + own.width, own.y + own.height});
    const LONG savedLayer = engine_->Frame().LayerOrder();
    // The 0 stays in force for the whole subtree, so a visible group nested in a hidden one is not
    // drawn either, unless its own hide effect runs.
    if (!own.visible && (xcard || !own.hiding))
        engine_->Frame().SetLayerOrder(0);
    engine_->Frame().AddToDrawList(this);
    const bool drawn = engine_->Frame().LayerOrder() != 0 || own.hiding;
    if (HasBackground() && drawn) {
        if (!xcard && groupEffects_)
            groupEffects_->ClearEffects();
        engine_->Draw().SetGroupRect(own.x, own.y, own.width, own.height, FALSE);
        engine_->Draw().DrawImage(static_cast<const ImageDefinition*>(values_.image.handle), nullptr, own.x, own.y,
                                  own.width, own.height, 0.0f, FALSE, dynamic_cast<EffectStack*>(groupEffects_.Get()));
    }
    // When the group is not drawn, its children are not visited and so do not enter the draw list
    // in this pass.
    if (drawn) {
        for (const ChildEntry& entry : children_) {
            if (entry.group)
                entry.group->Draw();
            else
                DrawControl(*engine_, entry.element.Get(), xcard, &IControlElement::Draw);
        }
    }
    engine_->Frame().SetViewport(savedViewport);
    engine_->Frame().SetLayerOrder(savedLayer);
    return S_OK;
}

// Follows the same visibility rules as Draw, but paints no background and leaves the viewport
// alone, so the clip setting has no effect here.
HRESULT Group::DrawOverlay()
{
    if (!site_ || !engine_)
        return E_FAIL;
    const SiteState own = ReadState(site_.Get());
    const bool xcard = engine_->Frame().DisplayMode() == osmXcard;
    const LONG savedLayer = engine_->Frame().LayerOrder();
    if (!own.visible && (xcard || !own.hiding))
        engine_->Frame().SetLayerOrder(0);
    engine_->Frame().AddToDrawList(this);
    if (engine_->Frame().LayerOrder() != 0 || own.hiding) {
        for (const ChildEntry& entry : children_) {
            if (entry.group)
                entry.group->DrawOverlay();
            else
                DrawControl(*engine_, entry.element.Get(), xcard, &IControlElement::DrawOverlay);
        }
    }
    engine_->Frame().SetLayerOrder(savedLayer);
    return S_OK;
}

HRESULT Group::OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh)
{
    // Keeps the group alive through the calls below, since a finished collapse makes the page
    // update its layout.
    ComPtr<Group> hold = this;
    StepCollapse(elapsedMilliseconds);
    for (const ChildEntry& entry : children_) {
        // A collapsing or expanding group is invisible and may have size 0, yet it must get the
        // time: its StepCollapse runs only from its own OnTimeElapsed, and the animation would
        // stall without it.
        bool pass = entry.group && entry.group->collapseState_ != kCollapseIdle;
        if (!pass) {
            const SiteState child = ReadState(Group::SiteOfElement(entry.element.Get()).Get());
            pass = child.visible && child.width > 0 && child.height > 0;
        }
        if (pass)
            entry.element->OnTimeElapsed(elapsedMilliseconds, refresh);
    }
    return S_OK;
}

HRESULT Group::StartTransition(LONG kind)
{
    ComPtr<IEffect> effect;
    if (site_) {
        // Kind 0 starts even on an invisible group; for other kinds an invisible group leaves the
        // effect null, and nothing is spread to the children below.
        if (IsVisible() || kind == 0)
            site_->StartEffect(kind, &effect);
        site_->StopExtraEffects(kind);
    }
    for (const ChildEntry& entry : children_) {
        if (entry.group) {
            entry.group->StartTransition(kind);
            continue;
        }
        ComPtr<IControlSite> site = Group::SiteOfElement(entry.element.Get());
        if (!site)
            continue;
        VARIANT_BOOL visible = VARIANT_FALSE;
        site->GetVisible(&visible);
        if (visible != VARIANT_FALSE || kind == 0)
            site->StartEffect(kind, nullptr);
        site->StopExtraEffects(kind);
    }
    // Must come after the loop: the copies are extra effects of the same kind, and the
    // StopExtraEffects calls on the children would end them if they were started earlier.
    if (effect)
        ApplyGroupEffect(effect.Get(), kind);
    return S_OK;
}

// A child group that is not additive shuts out its whole subtree. An additive one without a
// background gets no copy itself, but its children are still visited.
HRESULT Group::ApplyGroupEffect(IEffect* effect, LONG kind)
{
    for (const ChildEntry& entry : children_) {
        ComPtr<IControlSite> site = Group::SiteOfElement(entry.element.Get());
        if (!IsAdditive(site.Get(), kind))
            continue;
        if (entry.group) {
            if (entry.group->HasBackground())
                StartCopy(effect, entry.element.Get(), site.Get(), kind);
            entry.group->ApplyGroupEffect(effect, kind);
        } else {
            StartCopy(effect, entry.element.Get(), site.Get(), kind);
        }
    }
    return S_OK;
}

HRESULT Group::Cascade(LONG duration, ICascadeItemSource* source, LONG forward, LONG groupLast, LONG kind)
{
    if (!source)
        return E_POINTER;
    std::vector<ComPtr<IEffect>> list;
    const HRESULT hr = CollectCascade(source, forward != 0, groupLast != 0, kind, list);
    if (SUCCEEDED(hr) && !list.empty()) {
        // Whole division: a duration of 1000 over three effects gives delays 0, 333 and 666. With
        // fewer milliseconds than effects the step is 0 and they all start together.
        const LONG step = duration / static_cast<LONG>(list.size());
        for (std::size_t index = 0; index < list.size(); ++index)
            list[index]->SetDelay(static_cast<LONG>(index) * step);
    }
    return hr;
}

// Walks the subtree depth first and lists the started copies in visiting order, from which Cascade
// derives the delays. A failure ends the walk at once.
HRESULT Group::CollectCascade(ICascadeItemSource* source, bool forward, bool groupLast, LONG kind,
                              std::vector<ComPtr<IEffect>>& list)
{
    // Starts a copy for the element as its site's extra effect; a started one is listed.
    auto visitElement = [&](IControlElement* element) -> HRESULT {
        ComPtr<IControlSite> site = Group::SiteOfElement(element);
        ComPtr<IEffect> copy;
        HRESULT hr = source->CreateItemEffect(element, &copy);
        // A source that succeeds without giving an effect merely leaves the element out, and so
        // does an element without a site.
        if (FAILED(hr) || !copy || !site)
            return hr;
        if (site->StartExtraEffect(copy.Get(), kind) == S_OK)
            list.push_back(copy);
        return S_OK;
    };
    // A vertical group always runs first to last; the flag matters only for a horizontal one.
    // Nested groups receive the resulting direction, not the caller's flag.
    const bool firstToLast = IsVertical() || forward;
    auto visitChild = [&](const ChildEntry& entry) -> HRESULT {
        if (entry.group) {
            if (!IsAdditive(Group::SiteOfElement(entry.element.Get()).Get(), kind))
                return S_OK;
            // Nested groups always take their lead element first; groupLast applies to the
            // outermost group alone.
            return entry.group->CollectCascade(source, firstToLast, false, kind, list);
        }
        if (!IsAdditive(Group::SiteOfElement(entry.element.Get()).Get(), kind))
            return S_OK;
        return visitElement(entry.element.Get());
    };
    // The lead element: the group itself when it has a background, else its first child.
    const bool leadIsGroup = HasBackground();
    if (!leadIsGroup && children_.empty())
        return S_OK;
    auto visitLead = [&]() -> HRESULT { return leadIsGroup ? visitElement(this) : visitChild(children_.front()); };
    HRESULT hr = S_OK;
    if (!groupLast && FAILED(hr = visitLead()))
        return hr;
    // Without a background the first child is the lead, visited separately, so the loop starts at
    // 1 to avoid giving it a second copy.
    const std::size_t first = leadIsGroup ? 0 : 1;
    const std::size_t count = children_.size();
    for (std::size_t step = first; step < count; ++step) {
        // Backward with four children and first = 1, the steps 1, 2, 3 visit 3, 2, 1; with first =
        // 0 they visit 3, 2, 1, 0.
        const std::size_t index = firstToLast ? step : count - 1 - step + first;
        if (FAILED(hr = visitChild(children_[index])))
            return hr;
    }
    if (groupLast && FAILED(hr = visitLead()))
        return hr;
    return S_OK;
}

// The group's own site is asked whether or not the group is visible, while an invisible child is
// skipped with everything below it. A failed query counts as not running.
bool Group::IsTransitionRunning()
{
    LONG running = 0;
    if (site_ && SUCCEEDED(site_->IsTransitionRunning(&running)) && running)
        return true;
    for (const ChildEntry& entry : children_) {
        ComPtr<IControlSite> site = Group::SiteOfElement(entry.element.Get());
        VARIANT_BOOL visible = VARIANT_FALSE;
        if (!site || FAILED(site->GetVisible(&visible)) || visible == VARIANT_FALSE)
            continue;
        if (entry.group) {
            if (entry.group->IsTransitionRunning())
                return true;
        } else if (SUCCEEDED(site->IsTransitionRunning(&running)) && running) {
            return true;
        }
    }
    return false;
}
