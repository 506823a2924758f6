// The menu's input: key moves keeping a row of context, the wheel, the pointer with the
// edge auto-scroll, select and the focus coming and going.
#include "LumaroControls/menu/Menu.h"

#include <algorithm>

namespace {

constexpr LONG kWheelNotch = 120;
constexpr DWORD kEdgeStepMilliseconds = 300;

} // namespace

// ---- Effects ----

void Menu::StopRowEffects()
{
    for (SkinEffect* effect : {&values_.focusInEffect, &values_.focusOutEffect, &values_.pressedEffect,
                               &values_.iconInEffect, &values_.iconOutEffect})
        effect->Stop();
}

// Leaves one row animating: the running effects stop first, so two states never overlap. The icon
// effect joins only for FocusIn. Setting previousFocus_ to -1 means no row is treated as the one
// being left.
void Menu::SetRowEffect(StateEffect kind)
{
    StopRowEffects();
    rowEffect_ = kind;
    if (SkinEffect* effect = StateEffectOf(kind, values_.focusInEffect, values_.focusOutEffect, &values_.pressedEffect))
        effect->Start();
    if (kind == StateEffect::FocusIn)
        values_.iconInEffect.Start();
    previousFocus_ = -1;
}

// Used when the focus goes from one row to another: the in effects play on the new row while the
// out effects play on oldFocus, kept in previousFocus_ for that purpose.
void Menu::StartFocusEffects(LONG oldFocus)
{
    StopRowEffects();
    rowEffect_ = StateEffect::FocusIn;
    values_.focusInEffect.Start();
    values_.focusOutEffect.Start();
    values_.iconInEffect.Start();
    values_.iconOutEffect.Start();
    previousFocus_ = oldFocus;
}

// ---- Moves ----

void Menu::KeepContext()
{
    const LONG shown = ShownCount();
    const LONG rows = RowsInView();
    if (top_ > 0 && focus_ < top_ + 1)
        top_ = std::max(LONG{0}, focus_ - 1);
    // With a single row in view there is no place for a neighbour, and focus_ - rows + 2 would put
    // top_ past the focus, hence rows > 1.
    if (rows > 1 && top_ < shown - rows && focus_ >= top_ + rows - 1)
        top_ = std::max(LONG{0}, std::min(focus_ - rows + 2, shown - rows));
}

// Call it after focus_ and top_ have their new values, with the old ones passed in. Without
// keepSelect the selection follows the focus, and it does so before the notification goes out.
void Menu::AfterFocusMove(LONG oldFocus, LONG oldTop, LONG sign, bool notify)
{
    if (focus_ != oldFocus && !values_.keepSelect)
        selection_ = focus_;
    if (notify && focus_ != oldFocus)
        Notify(CTRLN_ListItemFocusChange);
    RestartCaptions();
    if (top_ != oldTop) {
        // Starting from the drawn position, not from oldTop, lets a second scroll go on smoothly
        // from the middle of a running one.
        scrollFrom_ = drawnPosition_;
        values_.scrollEffect.Start();
        LONG disabled = 0;
        // slide_ is one step up or down that OnTimeElapsed takes back to 0 at the next tick. A
        // failed query counts as animation allowed.
        if (!site_ || FAILED(site_->IsAnimationDisabled(&disabled)) || !disabled)
            slide_ = sign < 0 ? -1 : 1;
    }
}

bool Menu::KeyMove(int direction)
{
    const LONG shown = ShownCount();
    // Leaves before anything changes, so a key at either end or in an empty list makes no sound
    // and starts no effect.
    if (direction < 0 ? focus_ <= 0 : focus_ >= shown - 1)
        return false;
    const LONG oldFocus = focus_;
    const LONG oldTop = top_;
    focus_ += direction;
    StartFocusEffects(oldFocus);
    const LONG rows = RowsInView();
    // Scrolls only on the side being moved to. With 10 shown, 5 in view and top_ 0, going down
    // from 3 to 4 gives top_ = min(4 - 5 + 2, 5) = 1, so row 5 shows below the focus.
    if (direction < 0 && top_ > 0 && focus_ < top_ + 1)
        top_ = std::max(LONG{0}, focus_ - 1);
    else if (direction > 0 && top_ < shown - rows && focus_ >= top_ + rows - 1)
        top_ = std::max(LONG{0}, std::min(focus_ - rows + 2, shown - rows));
    PlaySound(kFocusSound);
    AfterFocusMove(oldFocus, oldTop, direction, true);
    return true;
}

// Scrolls the view first and lets the focus follow only as far as it must. A negative count goes
// up.
void Menu::ScrollRows(LONG rows)
{
    const LONG shown = ShownCount();
    const LONG fit = RowsInView();
    if (fit >= shown || rows == 0)
        return;
    const LONG oldFocus = focus_;
    const LONG oldTop = top_;
    if (rows < 0 && top_ >= 1)
        top_ = std::max(LONG{0}, top_ + rows);
    else if (rows > 0 && top_ < shown - fit)
        top_ = std::min(shown - fit, top_ + rows);
    // The distance after clamping, not the one asked for: with 20 shown, 5 in view and top_ 14, a
    // request for 3 moves 1.
    const LONG moved = top_ - oldTop;
    if (focus_ < top_ || focus_ >= top_ + fit)
        focus_ = std::min(focus_ + moved, shown - 1);
    // Takes the focus off the edge row that scrolling has brought it to, so a neighbour stays
    // visible. From top_ 0 and focus_ 1, one row down gives top_ 1, and the focus steps on to 2.
    if (fit > 2) {
        if (moved < 0 && focus_ > 0 && focus_ == top_ + fit - 1)
            --focus_;
        else if (moved > 0 && focus_ < shown - 1 && focus_ == top_)
            ++focus_;
    }
    PlaySound(kFocusSound);
    if (focus_ != oldFocus)
        StartFocusEffects(oldFocus);
    AfterFocusMove(oldFocus, oldTop, rows, true);
}

// ---- Focus ----

HRESULT Menu::Activate(LONG direction, LONG, LONG)
{
    if (!CanTakeInput())
        return S_FALSE;
    const LONG oldFocus = focus_;
    // Coming in upwards lands on the last row and downwards on the first; other directions keep
    // the old focus. An empty list gives 0, not -1.
    if (direction == mdirUp)
        focus_ = std::max(ShownCount() - 1, LONG{0});
    else if (direction == mdirDown)
        focus_ = 0;
    if (!values_.keepSelect)
        selection_ = focus_;
    KeepContext();
    // The view jumps to its place on entry: the drawn position is set equal to top_, so no scroll
    // is left to animate.
    values_.scrollEffect.Stop();
    scrollFrom_ = static_cast<float>(top_);
    drawnPosition_ = scrollFrom_;
    if (focus_ != oldFocus)
        Notify(CTRLN_ListItemFocusChange);
    active_ = true;
    SetRowEffect(StateEffect::FocusIn);
    PlaySound(kFocusSound);
    RestartCaptions();
    return S_OK;
}

// Gives the middle of the focused row, not of the control: with rows 40 high, top_ 1 and focus_ 4,
// y is 3 * 40 + 20 = 140 below the control's top.
HRESULT Menu::GetCenter(LONG* x, LONG* y)
{
    if (!x || !y)
        return E_POINTER;
    const ControlRect site = Rect();
    *x = site.x + site.width / 2;
    *y = site.y + (focus_ - top_) * RowHeight() + RowHeight() / 2;
    return S_OK;
}

HRESULT Menu::Deactivate()
{
    // Half-finished input is dropped with the focus, so a partial wheel notch, an edge scroll or a
    // press does not carry over to the next activation.
    active_ = false;
    wheelRemainder_ = 0;
    edge_ = MenuEdgeScroll::None;
    edgeTime_ = 0;
    pressInside_ = false;
    values_.scrollEffect.Stop();
    scrollFrom_ = static_cast<float>(top_);
    drawnPosition_ = scrollFrom_;
    SetRowEffect(StateEffect::FocusOut);
    // With keepSelect the focus returns to the chosen row. top_ stays as it is; KeepContext fits
    // the view to the focus at the next Activate.
    if (values_.keepSelect)
        focus_ = selection_;
    RestartCaptions();
    return S_OK;
}

HRESULT Menu::Move(MoveDir direction)
{
    if (!CanTakeInput() || (direction != mdirUp && direction != mdirDown))
        return S_FALSE;
    return KeyMove(direction == mdirUp ? -1 : 1) ? S_OK : S_FALSE;
}

// S_OK comes back only for an enabled row taken as the choice; a request for more just notifies.
// With keepSelect this is where selection_ changes, and pressed_ lasts until the next tick.
HRESULT Menu::Select(LONG, LONG more, LONG play)
{
    if (play)
        return S_FALSE;
    if (more) {
        Notify(CTRLN_MenuCustomize);
        return S_FALSE;
    }
    if (!ItemEnabled(focus_))
        return S_FALSE;
    pressed_ = true;
    if (values_.keepSelect)
        selection_ = focus_;
    SetRowEffect(StateEffect::Pressed);
    PlaySound(kSelectSound);
    return S_OK;
}

// ---- Pointer, wheel and tick ----

bool Menu::InRowsArea(LONG x, LONG y)
{
    const ControlRect site = Rect();
    const ControlRect rows{site.x, site.y, site.width, RowHeight() * RowsInView()};
    return rows.Contains(x, y);
}

// Filling edgeTime_ makes the next tick step at once. When the direction is unchanged the timer
// runs on, so small pointer movements along the edge row do not add steps.
void Menu::StartEdgeScroll(MenuEdgeScroll direction, MenuEdgeScroll remembered)
{
    edge_ = direction;
    // The first step comes at the next tick.
    if (direction != remembered)
        edgeTime_ = kEdgeStepMilliseconds;
}

HRESULT Menu::PointerMove(LONG x, LONG y)
{
    const MenuEdgeScroll remembered = edge_;
    // Cleared before the tests, so a pointer that leaves the rows also ends the auto-scroll.
    edge_ = MenuEdgeScroll::None;
    if (!CanTakeInput() || !InRowsArea(x, y))
        return S_FALSE;
    const LONG shown = ShownCount();
    const LONG rows = RowsInView();
    const LONG row = top_ + (y - Rect().y) / RowHeight();
    const LONG oldFocus = focus_;
    const bool wasActive = active_;
    // A pointer arriving over an inactive menu activates it. The focus-in effect then runs alone,
    // as no row is being left.
    if (!wasActive) {
        values_.scrollEffect.Stop();
        active_ = true;
        SetRowEffect(StateEffect::FocusIn);
        PlaySound(kFocusSound);
    } else if (row == oldFocus) {
        return S_OK;
    }
    // On the first or last row in view with rows hidden beyond it, the focus stays and
    // the list scrolls by itself at the ticks.
    if (top_ > 0 && row < top_ + 1)
        StartEdgeScroll(MenuEdgeScroll::Up, remembered);
    else if (top_ < shown - rows && row >= top_ + rows - 1)
        StartEdgeScroll(MenuEdgeScroll::Down, remembered);
    else
        focus_ = row;
    if (wasActive && focus_ != oldFocus) {
        StartFocusEffects(oldFocus);
        PlaySound(kFocusSound);
    }
    if (!values_.keepSelect)
        selection_ = focus_;
    if (!wasActive || focus_ != oldFocus)
        RestartCaptions();
    return S_OK;
}

HRESULT Menu::PointerDown(LONG x, LONG y)
{
    if (!CanTakeInput() || !active_ || edge_ != MenuEdgeScroll::None || !InRowsArea(x, y))
        return S_FALSE;
    pressInside_ = true;
    return S_OK;
}

// Succeeds only when the press began and ended inside the rows on an enabled row. The flag is
// cleared first, so one press counts once.
HRESULT Menu::PointerUp(LONG x, LONG y)
{
    if (!pressInside_)
        return S_FALSE;
    pressInside_ = false;
    return active_ && InRowsArea(x, y) && ItemEnabled(focus_) ? S_OK : S_FALSE;
}

HRESULT Menu::OnInput(LONG wheelDelta)
{
    if (!CanTakeInput() || !active_)
        return S_FALSE;
    wheelRemainder_ += wheelDelta;
    // Wheel deltas add up until they fill a notch, and a positive delta gives a negative row
    // count, which is up. Deltas of 50, 50 and 50 give 0, 0 and -1 rows, leaving 30.
    const LONG rows = wheelRemainder_ / -kWheelNotch;
    wheelRemainder_ %= kWheelNotch;
    ScrollRows(rows);
    return S_OK;
}

HRESULT Menu::OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh)
{
    BOOL redraw = FALSE;
    if (slide_ != 0) {
        slide_ += slide_ > 0 ? -1 : 1;
        redraw = TRUE;
    }
    if (pressed_) {
        pressed_ = false;
        redraw = TRUE;
    }
    if (focus_ >= 0 && focus_ < ShownCount() && CaptionOf(focus_).Tick(elapsedMilliseconds))
        redraw = TRUE;
    LONG chrome = 0;
    if (edge_ != MenuEdgeScroll::None && site_ && SUCCEEDED(site_->IsChromeShown(&chrome)) && chrome) {
        // Time is added only below the step and one step is taken per tick. A tick of 700 ms moves
        // one row and leaves 400, which the next tick uses for another.
        if (edgeTime_ < kEdgeStepMilliseconds)
            edgeTime_ += elapsedMilliseconds;
        if (edgeTime_ >= kEdgeStepMilliseconds) {
            edgeTime_ -= kEdgeStepMilliseconds;
            if (KeyMove(edge_ == MenuEdgeScroll::Up ? -1 : 1))
                redraw = TRUE;
        }
    }
    if (refresh)
        *refresh = redraw;
    return S_OK;
}
