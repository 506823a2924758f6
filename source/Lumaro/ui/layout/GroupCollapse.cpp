// The collapse and expansion of a group: at once, or animated along the parent's
// stacking axis with a cubic Bezier easing, after the group's hide effect has ended.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/layout/Group.h"

// Searches child groups depth first, so the level that finds the group is its direct parent and
// passes itself to BeginCollapse as the stacking parent. A group already in the wanted state also
// yields true: the result means found, not changed.
bool Group::CollapseChild(Group* group, bool collapse, bool noEffect)
{
    for (const ChildEntry& entry : children_) {
        Group* child = entry.group.Get();
        if (!child)
            continue;
        if (child != group) {
            if (child->CollapseChild(group, collapse, noEffect))
                return true;
            continue;
        }
        // A running animation counts as the state it heads for.
        bool current = child->IsCollapsed();
        if (child->collapseState_ == kCollapseWaiting || child->collapseState_ == kCollapseShrinking)
            current = true;
        else if (child->collapseState_ == kCollapseGrowing)
            current = false;
        if (current == collapse)
            return true;
        BOOL animationDisabled = FALSE;
        if (engine_)
            engine_->Draw().IsAnimationDisabled(&animationDisabled);
        const bool animated = engine_ && engine_->Frame().DisplayMode() != osmXcard && !animationDisabled
            && child->values_.collapseEffectTime != 0 && !noEffect;
        if (animated) {
            child->BeginCollapse(collapse, this);
        } else {
            // Ends an animation still under way; otherwise the next StepCollapse would go on
            // resizing the group after the direct switch.
            child->collapseState_ = kCollapseIdle;
            child->put_visible(collapse ? VARIANT_FALSE : VARIANT_TRUE);
            child->SetCollapsed(collapse);
            InvalidateLayout();
            if (page_)
                page_->UpdateLayout();
        }
        return true;
    }
    return false;
}

HRESULT Group::BeginCollapse(bool collapse, Group* parent)
{
    collapseParent_ = parent;
    // The easing's polynomial coefficients from the two control points.
    const float c1 = values_.controlPoint1;
    const float c2 = values_.controlPoint2;
    // Bezier coefficients with end values 0 and 1; they add up to 1, so the easing ends at exactly
    // 1. Control points 0 and 1 give a = 0, b = 3, c = -2, which at t = 0.25 yields about 0.156.
    a_ = 3.0f * c1;
    b_ = 3.0f * (c2 - c1) - a_;
    c_ = 1.0f - a_ - b_;
    collapseElapsed_ = 0;
    if (collapse) {
        put_visible(VARIANT_FALSE);
        collapseState_ = kCollapseWaiting;
    } else {
        SetCollapsed(false);
        collapseState_ = kCollapseGrowing;
        // Needs collapseParent_ set above, since that picks the axis. The group stays invisible
        // until StepCollapse has brought it to full size.
        SetSizeAlongParent(0);
    }
    return parent->InvalidateLayout();
}

void Group::SetSizeAlongParent(LONG size)
{
    ComPtr<IControlLayout> layout;
    if (!site_ || FAILED(site_->QueryInterface(IControlLayout::Iid, reinterpret_cast<void**>(&layout))) || !layout)
        return;
    LONG width = 0, height = 0, x = 0, y = 0;
    // Read only for the position, which the setters take along with the new size.
    layout->GetRect(&width, &height, &x, &y);
    if (collapseParent_ && collapseParent_->IsVertical())
        layout->SetDefaultHeightY(size, y);
    else
        layout->SetDefaultWidthX(size, x);
}

void Group::StepCollapse(DWORD elapsed)
{
    if (collapseState_ == kCollapseWaiting) {
        // No time is added up while waiting, so the easing starts at zero once the hide effect is
        // over. Without a site, or if the query fails, the group keeps waiting.
        LONG hiding = 0;
        if (site_ && SUCCEEDED(site_->IsHiding(&hiding)) && hiding == 0)
            collapseState_ = kCollapseShrinking;
        return;
    }
    if (collapseState_ != kCollapseShrinking && collapseState_ != kCollapseGrowing)
        return;
    // Holds the parent for the whole step, as collapseParent_ is cleared before the page is
    // updated.
    ComPtr<Group> parent = collapseParent_;
    collapseElapsed_ += static_cast<LONG>(elapsed);
    const float t = values_.collapseEffectTime != 0
        ? static_cast<float>(collapseElapsed_) / static_cast<float>(values_.collapseEffectTime)
        : 1.0f;
    const LONG full = parent && parent->IsVertical() ? fullHeight_ : fullWidth_;
    const float eased = ((c_ * t + b_) * t + a_) * t;
    bool complete = false;
    if (collapseState_ == kCollapseShrinking) {
        // Truncated to whole pixels: with full = 200 and an eased value of 0.156 the size is 168.
        // The collapse completes at the first size of 0, which may come shortly before t reaches
        // 1.
        const LONG size = t >= 1.0f ? 0 : static_cast<LONG>((1.0f - eased) * static_cast<float>(full));
        SetSizeAlongParent(size);
        if (size == 0) {
            collapseState_ = kCollapseIdle;
            SetCollapsed(true);
            complete = true;
        }
    } else {
        // The same easing times the full size, so 31 of 200 pixels at 0.156; from t = 1 on exactly
        // full, so that the comparison below can end the growth.
        const LONG size = t >= 1.0f ? full : static_cast<LONG>(((c_ * t + b_) * t + a_) * static_cast<float>(full) * t);
        SetSizeAlongParent(size);
        if (size == full) {
            collapseState_ = kCollapseIdle;
            put_visible(VARIANT_TRUE);
            complete = true;
        }
    }
    if (parent)
        parent->InvalidateLayout();
    if (complete) {
        collapseParent_ = nullptr;
        if (page_)
            page_->UpdateLayout();
    }
}
