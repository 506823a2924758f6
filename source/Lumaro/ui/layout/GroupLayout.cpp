// The layout passes of a group: children stack along the group's axis and fill the
// cross axis, a control group keeps its controls' declared positions, resizable children
// share what the group has beyond the declared sizes, overlays follow their reference
// groups.
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/skin/AnchorPoint.h"

#include <algorithm>
#include <cstdint>

namespace {

// Null when the site is missing or has no layout interface; the box readers below turn that into
// an empty box.
ComPtr<IControlLayout> LayoutOf(IControlSite* site)
{
    ComPtr<IControlLayout> layout;
    if (site)
        site->QueryInterface(IControlLayout::Iid, reinterpret_cast<void**>(&layout));
    return layout;
}

ComPtr<IControlLayout> LayoutOf(IControlElement* element)
{
    ComPtr<IControlSite> site;
    element->GetSite(&site);
    return LayoutOf(site.Get());
}

// A declared or current rectangle: size and position along both axes.
struct Box {
    // Bit 1 lets the height change and bit 2 the width; LayoutAxis tests one of them per pass.
    LONG resize = 0;
    LONG width = 0;
    LONG height = 0;
    LONG x = 0;
    LONG y = 0;

    // These two accessors let one layout pass serve both axes.
    LONG Size(bool vertical) const { return vertical ? height : width; }
    LONG Position(bool vertical) const { return vertical ? y : x; }
};

Box DeclaredBox(IControlLayout* layout)
{
    Box box;
    if (layout)
        layout->GetLayout(&box.resize, &box.width, &box.height, &box.x, &box.y);
    return box;
}

// Only the rectangle in force is read, so resize stays 0.
Box CurrentBox(IControlLayout* layout)
{
    Box box;
    if (layout)
        layout->GetRect(&box.width, &box.height, &box.x, &box.y);
    return box;
}

HRESULT SetAlongAxis(IControlLayout* layout, bool vertical, LONG size, LONG position)
{
    return vertical ? layout->SetDefaultHeightY(size, position) : layout->SetDefaultWidthX(size, position);
}

// A child that takes part in a pass, with its declared box.
struct Participant {
    // Points into children_, so that list must not change while a pass runs.
    const Group::ChildEntry* entry;
    ComPtr<IControlLayout> layout;
    Box declared;
    bool animating;
};

} // namespace

HRESULT Group::Layout(LONG width, LONG height, LONG x, LONG y)
{
    // The vertical pass runs even if the horizontal one failed; the horizontal failure is then the
    // one returned.
    HRESULT hr = LayoutAxis(false, width, x, true);
    if (HRESULT vertical = LayoutAxis(true, height, y, true); SUCCEEDED(hr))
        hr = vertical;
    OnLayoutChanged();
    return hr;
}

// Lays out one axis of the group and everything below it. The first loop sums what the children
// declare, the second hands out the difference to the given size and places them.
HRESULT Group::LayoutAxis(bool vertical, LONG size, LONG origin, bool show)
{
    const LONG minimum = values_.minimumSize[vertical ? 1 : 0];
    // Zero means no minimum. With a minimum of 200, a size of 180 hides the group, but only if
    // show is set. The size is compared before the insets are taken off.
    if (minimum != 0)
        put_visible(show && size < minimum ? VARIANT_FALSE : VARIANT_TRUE);
    // A margin group's rectangle keeps inside its place by its insets on this axis.
    const LONG insetStart = marginInsets_[vertical ? kTopEdge : kLeftEdge];
    const LONG insetEnd = marginInsets_[vertical ? kBottomEdge : kRightEdge];
    // Origin 0 and size 100 with insets of 10 and 5 become origin 10 and size 85.
    origin += insetStart;
    size = std::max<LONG>(0, size - insetStart - insetEnd);

    ComPtr<IControlLayout> own = LayoutOf(site_.Get());
    const Box ownBox = DeclaredBox(own.Get());
    const LONG bit = vertical ? 1 : 2;
    const bool stacking = vertical == IsVertical();

    std::vector<Participant> participants;
    LONG total = 0;
    LONG resizableTotal = 0;
    bool anyAnimating = false;
    for (const ChildEntry& entry : children_) {
        // These groups take no space here; overlays are placed by UpdateLayout.
        if (entry.group && (entry.group->IsCollapsed() || entry.group->isOverlay_))
            continue;
        ComPtr<IControlLayout> layout = LayoutOf(entry.element.Get());
        if (!layout)
            continue;
        // A group in the middle of collapsing or expanding counts with its current size, and only
        // along the stacking axis.
        const bool animating = entry.group && entry.group->collapseState_ != kCollapseIdle && stacking;
        const Box declared = DeclaredBox(layout.Get());
        if (stacking)
            total += animating ? CurrentBox(layout.Get()).Size(vertical) : declared.Size(vertical);
        // The sum of the declared sizes is the divisor for the shares, so an animating group is
        // left out of it.
        if (!animating && (declared.resize & bit))
            resizableTotal += declared.Size(vertical);
        anyAnimating = anyAnimating || animating;
        participants.push_back({&entry, std::move(layout), declared, animating});
    }
    if (!stacking)
        total = ownBox.Size(vertical);

    LONG extra = 0;
    // Controls may have gaps between them, so a control group measures against its own declared
    // size and not against the sum of its children. The result is negative when there is less room
    // than declared.
    if (ownBox.resize & bit)
        extra = size - (isControlGroup_ ? ownBox.Size(vertical) : total);

    // Controls are laid out in position order; equal positions in no fixed order.
    if (isControlGroup_) {
        // The order matters because shift carries the growth of each control to the ones after it.
        std::sort(participants.begin(), participants.end(), [vertical](const Participant& a, const Participant& b) {
            return a.declared.Position(vertical) < b.declared.Position(vertical);
        });
    }

    HRESULT result = S_OK;
    LONG cursor = 0;
    LONG shift = 0;
    LONG remaining = resizableTotal;
    LONG left = extra;
    for (const Participant& child : participants) {
        Group* group = child.entry->group.Get();
        const LONG declaredPosition = child.declared.Position(vertical);
        const LONG declaredSize = child.declared.Size(vertical);
        const bool resizable = (child.declared.resize & bit) != 0;
        LONG position = 0;
        LONG childSize = 0;
        if (stacking) {
            position = group ? origin + cursor : origin + declaredPosition;
            if (resizable && !child.animating) {
                // Each share is taken from what is still left, so rounding loses nothing: 10 extra
                // over three children of 100 gives 3, then 100*7/200 = 3, then 4. The product is
                // 64-bit because two LONG values can overflow 32 bits.
                const std::int64_t product = static_cast<std::int64_t>(declaredSize) * left;
                LONG share = static_cast<LONG>(product / (remaining == 0 ? 1 : remaining));
                remaining -= declaredSize;
                childSize = declaredSize + share;
                // A child cannot shrink below zero. Declared 100 with a share of -150 becomes size
                // 0 and share -100, and the other -50 stays in left for later children.
                if (childSize < 0) {
                    childSize = 0;
                    share = -declaredSize;
                }
                // A group's position already contains the earlier sizes through cursor; a control
                // starts from its declared position and needs the shift added. The child's own
                // share is added to shift afterwards, so it moves only its successors.
                if (!group)
                    position += shift;
                shift += share;
                left -= share;
            } else {
                childSize = declaredSize;
                if (!group)
                    position += shift;
            }
        } else {
            // Across the axis the children do not compete for room, so a resizable control takes
            // the whole extra.
            position = group ? origin : origin + declaredPosition;
            childSize = std::max<LONG>(0, declaredSize + (resizable ? extra : 0));
        }
        if (group) {
            // A nested group fills the cross axis. An animating one along the axis records its
            // declared size as its full size but is laid out at the size it has now.
            if (!stacking) {
                childSize = size;
            } else if (child.animating) {
                (vertical ? group->fullHeight_ : group->fullWidth_) = childSize;
                childSize = CurrentBox(child.layout.Get()).Size(vertical);
            }
            // While a child is animating, show is off and the nested minimum test cannot hide a
            // group. A failure does not stop the pass; the last one is returned.
            if (HRESULT hr = group->LayoutAxis(vertical, childSize, position, !anyAnimating); FAILED(hr))
                result = hr;
        } else if (HRESULT hr = SetAlongAxis(child.layout.Get(), vertical, childSize, position); FAILED(hr)) {
            result = hr;
        }
        if (stacking)
            cursor += childSize;
    }
    // Stores the rectangle without the insets, which InvalidateLayout adds back.
    if (own)
        SetAlongAxis(own.Get(), vertical, size, origin);
    return result;
}

// Places the overlays among the children, then goes down into every child group, so nested
// overlays are placed after this level's.
HRESULT Group::UpdateLayout()
{
    // A reference group's rectangle in force, empty when it is missing.
    auto referenceBox = [this](const wchar_t* id) {
        Group* reference = page_ && id ? page_->FindNamedGroup(id) : nullptr;
        ComPtr<IControlLayout> layout = reference ? LayoutOf(reference->site_.Get()) : nullptr;
        return CurrentBox(layout.Get());
    };
    for (const ChildEntry& entry : children_) {
        Group* overlay = entry.group.Get();
        if (!overlay || !overlay->isOverlay_ || overlay->posFixed_)
            continue;
        // Width, height and position may each come from a different group.
        const Box widthBox = referenceBox(overlay->values_.referenceWidthId);
        const Box heightBox = referenceBox(overlay->values_.referenceHeightId);
        const Box positionBox = referenceBox(overlay->values_.referencePositionId);
        const Box declared = DeclaredBox(LayoutOf(overlay->site_.Get()).Get());
        LONG x = 0;
        LONG y = 0;
        // Without an anchor point the overlay's declared position counts from 0, 0.
        if (!AnchorPoint(overlay->values_.referencePosition, positionBox.x, positionBox.y, positionBox.width,
                         positionBox.height, &x, &y)) {
            x = 0;
            y = 0;
        }
        // The declared values are offsets to the references: a reference 800 wide with a declared
        // width of -40 gives 760. Without a reference they stand alone.
        overlay->Layout(widthBox.width + declared.width, heightBox.height + declared.height, x + declared.x,
                        y + declared.y);
    }
    HRESULT result = S_OK;
    for (const ChildEntry& entry : children_) {
        if (entry.group) {
            if (HRESULT hr = entry.group->UpdateLayout(); FAILED(hr))
                result = hr;
        }
    }
    return result;
}

HRESULT Group::InvalidateLayout()
{
    // The place the group was given, before its margin insets.
    const Box current = CurrentBox(LayoutOf(site_.Get()).Get());
    // LayoutAxis takes the insets off again: x 10 and width 85 with insets of 10 and 5 go in as 0
    // and 100. Passing the current rectangle unchanged would shrink the group on each call.
    return Layout(current.width + marginInsets_[kLeftEdge] + marginInsets_[kRightEdge],
                  current.height + marginInsets_[kTopEdge] + marginInsets_[kBottomEdge],
                  current.x - marginInsets_[kLeftEdge], current.y - marginInsets_[kTopEdge]);
}
