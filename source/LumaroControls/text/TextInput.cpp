// The Text control's input: focus on links and on the scroll bar, keys and page
// commands with the key-repeat accelerator, the pointer over links and the bar, the
// wheel, and the scrolling they cause.
#include "LumaroControls/text/Text.h"
#include "LumaroControls/text/TextContent.h"
#include "idl/Vmsg.h"

#include <algorithm>
#include <cmath>

namespace {

// Page moves speed up after this many repeats.
constexpr int kPageThreshold = 2;

} // namespace

// Moves the scroll target by delta, keeps it between 0 and MaxScroll(), and returns true only if a
// scroll was started. With a limit of 100 and a position of 90, a delta of 30 stops at 100 and
// returns true; the same call again returns false, with no sound or effect.
bool Text::ScrollBy(float delta)
{
    if (delta < 0) {
        if (scrollPos_ <= 0) {
            scrollPos_ = 0;
            return false;
        }
        scrollPos_ = std::max(0.0f, scrollPos_ + delta);
    } else if (delta > 0) {
        const float limit = MaxScroll();
        if (limit <= scrollPos_) {
            // The position can lie beyond the limit here, for instance after the content shrank,
            // so it is pulled back even though the call reports no move.
            scrollPos_ = std::max(limit, 0.0f);
            return false;
        }
        scrollPos_ = std::max(0.0f, std::min(scrollPos_ + delta, limit));
    } else {
        return false;
    }
    values_.scrollEffect.Start();
    // The effect starts from drawnPos_, not from the previous target in scrollPos_.
    effectStartPos_ = drawnPos_;
    LONG disabled = 0;
    // A missing site or a failed query counts as animation being enabled, so overshoot_ is skipped
    // only on a clear answer that it is disabled.
    if (!site_ || FAILED(site_->IsAnimationDisabled(&disabled)) || !disabled)
        overshoot_ = delta < 0 ? -1 : 1;
    PlaySkinSound(values_.scrollSound);
    return true;
}

// Scrolls by the view height less two average lines, times the accelerator's step, so a single
// page keeps some text in sight. A view of 300 with lines of 20 moves 260 at step 1 and 520 at
// step 2. The link focus is not touched.
HRESULT Text::PageScroll(int direction)
{
    UpdateContent();
    const int step = accelerator_.NextStep(kPageThreshold, direction);
    const float page = (static_cast<float>(ViewHeight()) - 2 * averageLineHeight_) * static_cast<float>(step);
    const bool moved = ScrollBy(direction == mdirUp ? -page : page);
    // The first press at an end lets the focus leave; a held key keeps it.
    return moved || step != 1 ? S_OK : S_FALSE;
}

// Scrolls just far enough to show the focused link's line, judged by the tallest run on it so that
// taller neighbours are not cut off. It reads focusedLink_, so callers must set that first; an
// index outside runs_ does nothing.
void Text::ScrollLinkIntoView()
{
    if (focusedLink_ < 0 || focusedLink_ >= static_cast<LONG>(runs_.size()))
        return;
    std::size_t tallest = LineStartOf(runs_, static_cast<std::size_t>(focusedLink_));
    for (std::size_t i = tallest + 1; i < runs_.size() && runs_[i].lineStart == 0; ++i) {
        if (runs_[i].height > runs_[tallest].height)
            tallest = i;
    }
    const TextRun& run = runs_[tallest];
    const LONG height = ViewHeight();
    // Both edges are relative to the top of the view. With a height of 200, a position of 50 and a
    // run at y 240 that is 30 high, top is 190 and bottom 220, so the position grows by 20 to 70.
    const float top = static_cast<float>(run.y) - std::trunc(scrollPos_);
    const float bottom = top + run.height;
    if (bottom > static_cast<float>(height))
        scrollPos_ += bottom - static_cast<float>(height);
    else if (top < 0)
        scrollPos_ += top;
    scrollPos_ = ClampedPosition(scrollPos_);
    values_.scrollEffect.Start();
    effectStartPos_ = drawnPos_;
}

// Stops the three link effects before starting one, so two never run together after this call.
// linkEffect_ keeps a pointer to the effect, which therefore has to outlive it; callers pass
// members of values_. The kinds in use are 1 for focus in, 2 for focus out and 3 for pressed.
void Text::SetLinkEffect(SkinEffect& effect, int kind)
{
    values_.focusInEffect.Stop();
    values_.focusOutEffect.Stop();
    values_.pressedEffect.Stop();
    effect.Start();
    linkEffect_ = HeldSkinEffect{&effect, kind};
    // No second link takes part in this change; only MoveLinkFocus leaves a previous link set.
    previousLink_ = -1;
}

// The bar has its own effects, apart from those of the links, so one side can fade in while the
// other fades out.
void Text::SetBarEffect(SkinEffect& effect, int kind)
{
    values_.scrollFocusInEffect.Stop();
    values_.scrollFocusOutEffect.Stop();
    effect.Start();
    barEffect_ = HeldSkinEffect{&effect, kind};
}

// Moves the focus between two links. Unlike SetLinkEffect it runs focus in and focus out together,
// the first for the new link and the second for the one kept in previousLink_. It does not scroll;
// a caller that may pick a link outside the view must call ScrollLinkIntoView afterwards.
void Text::MoveLinkFocus(LONG link)
{
    values_.focusInEffect.Stop();
    values_.focusOutEffect.Stop();
    values_.pressedEffect.Stop();
    values_.focusInEffect.Start();
    linkEffect_ = HeldSkinEffect{&values_.focusInEffect, 1};
    values_.focusOutEffect.Start();
    // The old index has to be saved before focusedLink_ is overwritten on the next line.
    previousLink_ = focusedLink_;
    focusedLink_ = link;
}

void Text::SwitchToBar()
{
    SetLinkEffect(values_.focusOutEffect, 2);
    SetBarEffect(values_.scrollFocusInEffect, 1);
}

void Text::SwitchToLinks()
{
    SetLinkEffect(values_.focusInEffect, 1);
    SetBarEffect(values_.scrollFocusOutEffect, 2);
}

HRESULT Text::FocusBar()
{
    // Read before the flags change, since it decides whether a link must also fade out.
    const bool fromLink = focused_ && !barFocused_;
    focused_ = true;
    barFocused_ = true;
    if (fromLink)
        SwitchToBar();
    else
        SetBarEffect(values_.scrollFocusInEffect, 1);
    PlaySkinSound(values_.focusScrollSound);
    return S_OK;
}

// Gives a link the focus from an unfocused state, so no other link fades out. The index is not
// checked here; callers pass the result of a link search that was not negative.
void Text::FocusLink(LONG link)
{
    focusedLink_ = link;
    previousLink_ = link;
    focused_ = true;
    barFocused_ = false;
    if (Layout() == TextLayoutKind::MultilineLink)
        ScrollLinkIntoView();
    SetLinkEffect(values_.focusInEffect, 1);
    PlaySound(kFocusSound);
}

LONG Text::FirstLink() const
{
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (runs_[i].IsLink())
            return static_cast<LONG>(i);
    }
    return -1;
}

LONG Text::LastLink() const
{
    // Counts down from size() and looks at i - 1, because an unsigned index tested against zero
    // would wrap around.
    for (std::size_t i = runs_.size(); i > 0; --i) {
        if (runs_[i - 1].IsLink())
            return static_cast<LONG>(i - 1);
    }
    return -1;
}

// Searches from the run beside from, one run at a time, and returns -1 when the line ends without
// a link. If lines start at runs 0 and 3, going right from 1 tests only run 2, and going left from
// 4 tests only run 3. Layouts other than MultilineLink count as one line.
LONG Text::NextLinkOnLine(LONG from, int step) const
{
    if (from < 0 || from >= static_cast<LONG>(runs_.size()))
        return -1;
    const bool oneLine = Layout() != TextLayoutKind::MultilineLink;
    const LONG lineStart = oneLine ? 0 : static_cast<LONG>(LineStartOf(runs_, static_cast<std::size_t>(from)));
    for (LONG i = from + step; i >= lineStart && i < static_cast<LONG>(runs_.size()); i += step) {
        const TextRun& run = runs_[static_cast<std::size_t>(i)];
        // The lower bound of the loop ends a search to the left; a search to the right ends at the
        // run that starts the next line.
        if (step > 0 && !oneLine && run.lineStart != 0)
            break;
        if (run.IsLink())
            return i;
    }
    return -1;
}

// Looks outside the focused link's own line: through all lines above it when up is set, otherwise
// through all below. The link nearest to the focused link's centre wins, and the earlier one on a
// tie, so the result need not be on the adjacent line.
LONG Text::FindLinkInLine(bool up)
{
    if (focusedLink_ < 0 || focusedLink_ >= static_cast<LONG>(runs_.size()))
        return -1;
    const std::size_t lineStart = LineStartOf(runs_, static_cast<std::size_t>(focusedLink_));
    std::size_t lineEnd = lineStart + 1;
    while (lineEnd < runs_.size() && runs_[lineEnd].lineStart == 0)
        ++lineEnd;
    const ControlRect from = LinkBox(runs_[static_cast<std::size_t>(focusedLink_)], 0, 0, 0);
    const LONG centreX = from.x + from.width / 2;
    const LONG centreY = from.y + from.height / 2;
    LONG nearest = -1;
    long long nearestDistance = 0;
    // If the focused line holds runs 3 to 5, up searches runs 0 to 2 and down starts at run 6.
    const std::size_t first = up ? 0 : lineEnd;
    const std::size_t end = up ? lineStart : runs_.size();
    for (std::size_t i = first; i < end; ++i) {
        if (!runs_[i].IsLink())
            continue;
        const long long distance = PointToBoxDistance(LinkBox(runs_[i], 0, 0, 0), centreX, centreY);
        if (nearest < 0 || distance < nearestDistance) {
            nearest = static_cast<LONG>(i);
            nearestDistance = distance;
        }
    }
    return nearest;
}

LONG Text::NearestVisibleLink(LONG x, LONG y)
{
    const ControlRect rect = Rect();
    LONG nearest = -1;
    long long nearestDistance = 0;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (!runs_[i].IsLink())
            continue;
        const ControlRect box = LinkRect(static_cast<LONG>(i));
        // A link partly in view still counts. A box that only touches the top or bottom edge does
        // not.
        if (box.y + box.height <= rect.y || box.y >= rect.y + rect.height)
            continue;
        const long long distance = PointToBoxDistance(box, x, y);
        if (nearest < 0 || distance < nearestDistance) {
            nearest = static_cast<LONG>(i);
            nearestDistance = distance;
        }
    }
    return nearest;
}

// Hits are limited to the text area, so a link box reaching under the scroll bar or scrolled out
// of view cannot match.
LONG Text::LinkAt(LONG x, LONG y)
{
    const ControlRect rect = Rect();
    const ControlRect textArea{rect.x, rect.y, TextWidth(), rect.height};
    if (!textArea.Contains(x, y))
        return -1;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (runs_[i].IsLink() && LinkRect(static_cast<LONG>(i)).Contains(x, y))
            return static_cast<LONG>(i);
    }
    return -1;
}

// Tests x only, with both ends included. With rect.x 10, a text width of 200, a scroll width of 12
// and margins of 2 and 3, the column runs from 212 to 219. Callers check ContentOverflows()
// themselves.
bool Text::InScrollColumn(LONG x)
{
    const ControlRect rect = Rect();
    const LONG left = rect.x + TextWidth() + values_.marginScroll.left;
    const LONG right = rect.x + TextWidth() + values_.scrollWidth - values_.marginScroll.right;
    return values_.scrollWidth > 0 && x >= left && x <= right;
}

// Chooses what takes the focus when the control is entered; S_FALSE means nothing could. The point
// x, y matters only in the MultilineLink layout, where it selects the nearest visible link.
HRESULT Text::Activate(LONG direction, LONG x, LONG y)
{
    if (!CanTakeInput())
        return S_FALSE;
    UpdateContent();
    const bool barCanFocus = ContentOverflows() && !values_.noScroll;
    switch (Layout()) {
    case TextLayoutKind::Multiline:
        return barCanFocus ? FocusBar() : S_FALSE;
    case TextLayoutKind::MultilineLink:
        // The bar lies to the right of the text, so a move to the left meets it first.
        if (direction == mdirLeft && barCanFocus)
            return FocusBar();
        // These directions resume the earlier focus instead of choosing by position. They rely on
        // Deactivate leaving barFocused_ and focusedLink_ as they were.
        if (direction == 5 || direction == 6) {
            focused_ = true;
            if (barFocused_) {
                SetBarEffect(values_.scrollFocusInEffect, 1);
                PlaySkinSound(values_.focusScrollSound);
                return S_OK;
            }
            if (FirstLink() >= 0) {
                SetLinkEffect(values_.focusInEffect, 1);
                PlaySound(kFocusSound);
                return S_OK;
            }
            focused_ = false;
            return S_FALSE;
        }
        if (const LONG link = NearestVisibleLink(x, y); link >= 0) {
            FocusLink(link);
            return S_OK;
        }
        return S_FALSE;
    default: {
        LONG link = -1;
        // Entering upwards or to the left starts at the last link. Directions 5 and 6 return to
        // the remembered link if that run is still a link, and otherwise fall back to the first.
        if (direction == mdirUp || direction == mdirLeft)
            link = LastLink();
        else if (direction == 5 || direction == 6)
            link = focusedLink_ >= 0 && focusedLink_ < static_cast<LONG>(runs_.size())
                    && runs_[static_cast<std::size_t>(focusedLink_)].IsLink()
                ? focusedLink_
                : FirstLink();
        else
            link = FirstLink();
        if (link < 0)
            return S_FALSE;
        FocusLink(link);
        return S_OK;
    }
    }
}

HRESULT Text::GetCenter(LONG* x, LONG* y)
{
    if (!x || !y)
        return E_POINTER;
    return RectCenter(x, y);
}

// Ends any press or drag but keeps barFocused_ and focusedLink_, which Activate uses to resume.
HRESULT Text::Deactivate()
{
    focused_ = false;
    linkPressed_ = false;
    dragging_ = false;
    if (barFocused_)
        SetBarEffect(values_.scrollFocusOutEffect, 2);
    else
        SetLinkEffect(values_.focusOutEffect, 2);
    return S_OK;
}

// Expects the content to be up to date, as Move ensures. S_FALSE means the direction led nowhere
// inside the control.
HRESULT Text::MoveInMultilineLink(MoveDir direction)
{
    if (barFocused_) {
        if (direction == mdirUp || direction == mdirDown)
            return PageScroll(direction);
        if (direction != mdirLeft || !ContentOverflows())
            return S_FALSE;
        // Leaving the bar picks the visible link closest to the thumb's centre, so the focus lands
        // near the thumb's height.
        const ControlRect thumb = ThumbRect();
        const LONG link = NearestVisibleLink(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2);
        if (link < 0)
            return S_FALSE;
        // Set before ScrollLinkIntoView, which works from focusedLink_; a link only partly in view
        // is then brought in fully.
        focusedLink_ = link;
        barFocused_ = false;
        ScrollLinkIntoView();
        SwitchToLinks();
        PlaySound(kFocusSound);
        return S_OK;
    }
    LONG link = -1;
    switch (direction) {
    case mdirRight:
        link = NextLinkOnLine(focusedLink_, 1);
        // The bar acts as the last stop to the right of each line, provided it can take the focus.
        if (link < 0 && ContentOverflows() && !values_.noScroll)
            return FocusBar();
        break;
    case mdirLeft:
        link = NextLinkOnLine(focusedLink_, -1);
        break;
    case mdirUp:
    case mdirDown:
        link = FindLinkInLine(direction == mdirUp);
        break;
    default:
        break;
    }
    if (link < 0)
        return S_FALSE;
    if (direction == mdirLeft || direction == mdirRight)
        PlaySound(kFocusSound);
    if (link != focusedLink_) {
        MoveLinkFocus(link);
        ScrollLinkIntoView();
    }
    return S_OK;
}

HRESULT Text::Move(MoveDir direction)
{
    if (!CanTakeInput())
        return S_FALSE;
    switch (Layout()) {
    case TextLayoutKind::Multiline:
        return direction == mdirUp || direction == mdirDown ? PageScroll(direction) : S_FALSE;
    case TextLayoutKind::MultilineLink:
        UpdateContent();
        return MoveInMultilineLink(direction);
    default: {
        if (direction != mdirLeft && direction != mdirRight)
            return S_FALSE;
        UpdateContent();
        const LONG link = NextLinkOnLine(focusedLink_, direction == mdirRight ? 1 : -1);
        if (link < 0)
            return S_FALSE;
        MoveLinkFocus(link);
        PlaySound(kFocusSound);
        return S_OK;
    }
    }
}

// Pages in both multiline layouts, whether a link or the bar has the focus.
HRESULT Text::OnCommand(LONG vmsg)
{
    if (!CanTakeInput() || !IsMultilineLayout())
        return S_FALSE;
    if (vmsg == vmsgPageUp)
        return PageScroll(mdirUp);
    if (vmsg == vmsgPageDown)
        return PageScroll(mdirDown);
    return S_FALSE;
}

HRESULT Text::OnKey(LONG)
{
    return E_NOTIMPL;
}

// Only a link can be selected, so plain Multiline text and a focused bar refuse. A nonzero more or
// play refuses too.
HRESULT Text::Select(LONG, LONG more, LONG play)
{
    if (!CanTakeInput() || more || play || Layout() == TextLayoutKind::Multiline
        || (Layout() == TextLayoutKind::MultilineLink && barFocused_))
        return S_FALSE;
    pressed_ = true;
    SetLinkEffect(values_.pressedEffect, 3);
    PlaySound(kSelectSound);
    return S_OK;
}

HRESULT Text::PointerMoveOverlay(LONG, LONG)
{
    return S_FALSE;
}

// The scroll column is tested before the links. S_FALSE means the pointer is over no link, or over
// the one already focused.
HRESULT Text::PointerOverLink(LONG x, LONG y)
{
    const bool linkLayout = Layout() == TextLayoutKind::MultilineLink;
    if (linkLayout && InScrollColumn(x) && ContentOverflows()) {
        if (focused_ && barFocused_)
            return S_OK;
        return FocusBar();
    }
    const LONG link = LinkAt(x, y);
    if (link < 0)
        return S_FALSE;
    // Only takes the focus back from the bar; focusedLink_ stays as it was, and a later move over
    // another link changes it.
    if (linkLayout && focused_ && barFocused_) {
        barFocused_ = false;
        SwitchToLinks();
        PlaySkinSound(values_.focusScrollSound);
        return S_OK;
    }
    if (!focused_) {
        FocusLink(link);
        return S_OK;
    }
    if (link == focusedLink_)
        return S_FALSE;
    MoveLinkFocus(link);
    PlaySound(kFocusSound);
    return S_OK;
}

HRESULT Text::PointerMove(LONG x, LONG y)
{
    if (!CanTakeInput() || !Rect().Contains(x, y))
        return S_FALSE;
    UpdateContent();
    // A drag is handled before any hover test, so crossing the text while dragging does not move
    // the focus to a link.
    if (IsMultilineLayout() && focused_ && barFocused_ && dragging_) {
        const ControlRect thumb = ThumbRect();
        const LONG track = ViewHeight() - values_.marginScroll.top - values_.marginScroll.bottom;
        // Without spare track the thumb cannot move, and the division below would be by zero or a
        // negative length.
        if (track > thumb.height) {
            // The target is worked out from where the drag began, so clamping at an end does not
            // build up an offset. With a track of 200, a thumb of 50 and a MaxScroll() of 300,
            // each pixel scrolls 2; dragging 30 down from position 40 gives 100.
            const float target = dragStartPos_
                + static_cast<float>(y - dragStartY_) * MaxScroll() / static_cast<float>(track - thumb.height);
            ScrollBy(target - scrollPos_);
        }
        return S_OK;
    }
    if (Layout() == TextLayoutKind::Multiline) {
        if (!ContentOverflows())
            return S_FALSE;
        return focused_ ? S_OK : FocusBar();
    }
    return PointerOverLink(x, y);
}

HRESULT Text::PointerDown(LONG x, LONG y)
{
    if (!CanTakeInput() || !Rect().Contains(x, y))
        return S_FALSE;
    UpdateContent();
    // In the scroll column a press above the thumb pages up, one below pages down, and one on it
    // starts a drag that PointerMove follows.
    if (IsMultilineLayout() && InScrollColumn(x) && ContentOverflows()) {
        const ControlRect thumb = ThumbRect();
        const float page = static_cast<float>(ViewHeight()) - 2 * averageLineHeight_;
        if (y < thumb.y) {
            ScrollBy(-page);
        } else if (y >= thumb.y + thumb.height) {
            ScrollBy(page);
        } else {
            dragging_ = true;
            dragStartY_ = y;
            dragStartPos_ = scrollPos_;
        }
        return S_OK;
    }
    // A press counts only on the link that already has the focus. The last test is needed because
    // LinkAt gives -1 for a miss, which would equal an unset focusedLink_.
    if (Layout() == TextLayoutKind::Multiline || !focused_ || LinkAt(x, y) != focusedLink_ || focusedLink_ < 0)
        return S_FALSE;
    linkPressed_ = true;
    return S_OK;
}

HRESULT Text::PointerUp(LONG x, LONG y)
{
    // Cleared before the checks, so releasing the button outside the control also ends the drag.
    dragging_ = false;
    if (!CanTakeInput() || !Rect().Contains(x, y))
        return S_FALSE;
    if (Layout() == TextLayoutKind::Multiline)
        return S_OK;
    linkPressed_ = false;
    return focusedLink_ >= 0 && LinkAt(x, y) == focusedLink_ ? S_OK : S_FALSE;
}

HRESULT Text::OnInput(LONG wheelDelta)
{
    if (!CanTakeInput() || !focused_ || !IsMultilineLayout())
        return S_FALSE;
    UpdateContent();
    // A positive wheel delta scrolls up: 120 with an average line of 20 gives -20. The result is
    // ignored, so the wheel still returns S_OK at either end.
    ScrollBy(static_cast<float>(-wheelDelta) * averageLineHeight_ / 120.0f);
    return S_OK;
}

HRESULT Text::DragOver(LONG, LONG, DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT Text::Drop(DWORD*, IControlInput**)
{
    return S_FALSE;
}
