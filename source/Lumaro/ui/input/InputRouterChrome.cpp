// The chrome page's switches that input depends on: the chrome shown with the mouse,
// the window state, the transporter switched on or off and placed against the raster's
// edges, the overscan guide lines with their stored positions, and the double click on
// the chrome.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/input/InputRouter.h"
#include "Lumaro/ui/pages/Page.h"
#include "idl/LayoutGroup.h"
#include "platform/window/Messages.h"
#include "platform/window/ScreenTypes.h"

#include <algorithm>
#include <iterator>

namespace {

// Largest distance, in raster pixels, that SetOverscanLinePos lets a line keep from its edge: a
// request of 95 is stored as 80, one of -4 as 0.
constexpr LONG kOverscanLineLimit = 80;

// These values index overscanLines_, the id lists and the position arrays alike, so left, right,
// top, bottom must keep the same order in all of them, and in StartChromeDrag's list too.
enum OverscanLine { kLeftLine, kRightLine, kTopLine, kBottomLine };

constexpr const wchar_t* kOverscanLineIds[] = {L"leftline", L"rightline", L"topline", L"bottomline"};
constexpr const wchar_t* kReferenceLineIds[] = {L"leftlineref", L"rightlineref", L"toplineref", L"bottomlineref"};

// The transporter's snap bits: the edges it keeps to.
constexpr LONG kSnapRight = 1;
// Separate bits, because the element can touch two edges at once: in the bottom right corner
// MoveTransporter stores 1 | 8 = 9.
constexpr LONG kSnapLeft = 2;
constexpr LONG kSnapTop = 4;
constexpr LONG kSnapBottom = 8;

HRESULT ReadLine(const LONG* lines, OverscanLine line, LONG* position)
{
    if (!position)
        return E_POINTER;
    *position = lines[line];
    return S_OK;
}

// Puts the four lines of ids at their distances from the raster's left, right, top and
// bottom edge, each spanning the raster across; missing lines are skipped.
void PlaceOverscanLines(Page& chrome, const wchar_t* const (&ids)[4], const LONG (&positions)[4], LONG rasterWidth,
                        LONG rasterHeight)
{
    for (int line = kLeftLine; line <= kBottomLine; ++line) {
        ComPtr<ILumaroControl> control;
        if (FAILED(chrome.GetControl(ids[line], &control)) || !control)
            continue;
        LONG width = 0, height = 0;
        control->get_width(&width);
        control->get_height(&height);
        const bool vertical = line == kLeftLine || line == kRightLine;
        const LONG x = line == kLeftLine ? positions[line]
            : line == kRightLine         ? rasterWidth - width - positions[line]
                                         : 0;
        const LONG y = line == kTopLine ? positions[line]
            : line == kBottomLine       ? rasterHeight - height - positions[line]
                                        : 0;
        control->put_x(x);
        control->put_y(y);
        // The long side alone is set; the thickness stays, since the far-edge positions were
        // computed from it.
        if (vertical)
            control->put_height(rasterHeight);
        else
            control->put_width(rasterWidth);
    }
}

// Gives 0 when the control is missing, which lets MoveTransporter use the raster's top edge as its
// upper limit.
LONG ControlHeight(Page& page, const wchar_t* id)
{
    ComPtr<ILumaroControl> control;
    LONG height = 0;
    if (SUCCEEDED(page.GetControl(id, &control)) && control)
        control->get_height(&height);
    return height;
}

} // namespace

// Hiding leaves transporterHidden_ as it is, so showing the chrome again brings the transporter
// back only if it was switched on before.
void InputRouter::ShowChrome(bool shown)
{
    if (shown == chromeShown_)
        return;
    chromeShown_ = shown;
    if (!engine_.Pages().ChromePage())
        return;
    // This call also fits the transporter to the present raster and sets the showtransporter
    // control to the opposite state.
    if (shown)
        ShowTransporter(transporterHidden_ ? VARIANT_FALSE : VARIANT_TRUE);
    OsdEngine::ShowPageControl(engine_.Pages().ChromePage(), L"transporter", shown && !transporterHidden_);
    OsdEngine::ShowPageControl(engine_.Pages().ChromePage(), L"windowtitle", shown);
    // The resizer needs both the chrome shown and a window that is not maximized; SetMaximized
    // applies the same pair, so the two must change together.
    OsdEngine::ShowPageControl(engine_.Pages().ChromePage(), L"resizer", shown && !maximized_);
    if (!shown) {
        if (Page* page = engine_.Pages().CurrentPage()) {
            PageHold hold(*page);
            ScriptContextScope context(engine_, page->Entry());
            page->RestoreFocus();
        }
    }
}

void InputRouter::SetMaximized(bool maximized)
{
    if (maximized == maximized_)
        return;
    maximized_ = maximized;
    if (!engine_.Pages().ChromePage())
        return;
    OsdEngine::ShowPageControl(engine_.Pages().ChromePage(), L"maximize", !maximized);
    OsdEngine::ShowPageControl(engine_.Pages().ChromePage(), L"restore", maximized);
    OsdEngine::ShowPageControl(engine_.Pages().ChromePage(), L"resizer", !maximized && chromeShown_);
}

// Applies the current state to the controls once more. SetMaximized returns at once when nothing
// changes, so the flag is inverted first: true becomes false, and SetMaximized(true) then sets it
// back and updates the page.
void InputRouter::PlaceWindowControls()
{
    const bool maximized = maximized_;
    maximized_ = !maximized;
    SetMaximized(maximized);
}

// Stores x, y and the snap bits, in that order, without touching a control; the next
// UpdateTransporterLayout puts them into effect.
void InputRouter::SetTransporterState(const LONG (&placement)[3], bool hidden)
{
    std::copy(std::begin(placement), std::end(placement), transporterPlacement_);
    transporterHidden_ = hidden;
}

// Moves to x, y, or by x, y when relative, and keeps the element between the title and the
// raster's edges. The optional dx and dy receive the correction: with width 300 on a raster 1920
// wide, a request of x = 1700 ends at 1620 and dx is -80. An early return leaves them unwritten,
// so the caller has to set them beforehand.
void InputRouter::MoveTransporter(bool snap, bool relative, LONG x, LONG y, LONG* dx, LONG* dy)
{
    ComPtr<ILumaroControl> transporter;
    LONG width = 0, height = 0, left = 0, top = 0;
    // Without a raster there is nothing to keep to: the saved place and snap bits stay.
    LONG rasterWidth = 0, rasterHeight = 0;
    engine_.Draw().GetRasterSize(&rasterWidth, &rasterHeight);
    if (!engine_.Pages().ChromePage() || rasterWidth <= 0 || rasterHeight <= 0
        || FAILED(engine_.Pages().ChromePage()->GetControl(L"transporter", &transporter)) || !transporter
        || FAILED(transporter->get_width(&width)) || FAILED(transporter->get_height(&height))
        || FAILED(transporter->get_x(&left)) || FAILED(transporter->get_y(&top)))
        return;
    const LONG titleHeight = ControlHeight(*engine_.Pages().ChromePage(), L"windowtitle");
    if (relative) {
        x += left;
        y += top;
    }
    // Taken before snapping, so the reported correction covers the snap as well as the limits.
    const LONG requestedX = x;
    const LONG requestedY = y;
    LONG& snapBits = transporterPlacement_[2];
    if (snap) {
        // Snapping keeps the element at its edge when the raster has changed: with width 300 and
        // the right bit set, going from 1280 to 1920 moves x from 980 to 1620. Right wins over
        // left; top, tested last, wins over bottom.
        if (snapBits & kSnapRight)
            x = rasterWidth - width;
        else if (snapBits & kSnapLeft)
            x = 0;
        if (snapBits & kSnapBottom)
            y = rasterHeight - height;
        if (snapBits & kSnapTop)
            y = titleHeight;
    }
    // The old bits have served the snap above. Clearing them here drops the edges the element has
    // left; the tests below set those it touches now.
    snapBits = 0;
    if (x + width >= rasterWidth) {
        x = rasterWidth - width;
        snapBits |= kSnapRight;
    }
    if (y + height >= rasterHeight) {
        y = rasterHeight - height;
        snapBits |= kSnapBottom;
    }
    // Left and top come last so that they win when the element is larger than the raster: x
    // becomes 0, and the right and left bits are both set.
    if (x <= 0) {
        x = 0;
        snapBits |= kSnapLeft;
    }
    if (y <= titleHeight) {
        y = titleHeight;
        snapBits |= kSnapTop;
    }
    // An overlay group is fixed at its new rectangle; any other element is moved.
    ComPtr<ILumaroGroup> group;
    if (FAILED(transporter->QueryInterface(ILumaroGroup::Iid, reinterpret_cast<void**>(&group))) || !group
        || FAILED(group->SetPosSize(x, y, width, height))) {
        // A plain group arrives here too, as Group::SetPosSize answers E_INVALIDARG for one that
        // is not an overlay.
        transporter->put_x(x);
        transporter->put_y(y);
    }
    if (dx)
        *dx = x - requestedX;
    if (dy)
        *dy = y - requestedY;
    transporterPlacement_[0] = x;
    transporterPlacement_[1] = y;
}

// A stored place of 0, 0 counts as none: the element is then moved by nothing from where it
// stands, which still applies the snap bits and the limits.
void InputRouter::UpdateTransporterLayout()
{
    if (transporterPlacement_[0] != 0 || transporterPlacement_[1] != 0)
        MoveTransporter(true, false, transporterPlacement_[0], transporterPlacement_[1]);
    else
        MoveTransporter(true, true, 0, 0);
}

HRESULT InputRouter::ShowTransporter(VARIANT_BOOL f)
{
    const bool on = f != VARIANT_FALSE;
    OsdEngine::ShowPageControl(engine_.Pages().ChromePage(), L"transporter", on);
    OsdEngine::ShowPageControl(engine_.Pages().ChromePage(), L"showtransporter", !on);
    if (on)
        UpdateTransporterLayout();
    transporterHidden_ = !on;
    return S_OK;
}

HRESULT InputRouter::IsTransporterOn(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = transporterHidden_ ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

// The reference lines follow fShowRef on their own. overscanShown_ follows f, and it is what
// allows StartChromeDrag to pick up a line.
HRESULT InputRouter::ShowOverscanLines(VARIANT_BOOL f, VARIANT_BOOL fShowRef)
{
    if (!engine_.Pages().ChromePage())
        return S_OK;
    OsdEngine::ShowPageControl(engine_.Pages().ChromePage(), L"overscan", f != VARIANT_FALSE);
    for (const wchar_t* id : kReferenceLineIds)
        OsdEngine::ShowPageControl(engine_.Pages().ChromePage(), id, fShowRef != VARIANT_FALSE);
    overscanShown_ = f != VARIANT_FALSE;
    return S_OK;
}

// A line drag comes through here as well, passing the other three positions unchanged. The result
// is kept in overscanLines_; the settings are not written.
HRESULT InputRouter::SetOverscanLinePos(LONG left, LONG right, LONG top, LONG bottom)
{
    const LONG positions[] = {left, right, top, bottom};
    for (int line = kLeftLine; line <= kBottomLine; ++line)
        overscanLines_[line] = std::clamp<LONG>(positions[line], 0, kOverscanLineLimit);
    UpdateOverscanLines();
    return S_OK;
}

void InputRouter::UpdateOverscanLines()
{
    if (!engine_.Pages().ChromePage())
        return;
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    // The reference lines take these settings as they are, without the clamp that overscanLines_
    // went through.
    const LONG stored[] = {static_cast<LONG>(settings.overscanLeft), static_cast<LONG>(settings.overscanRight),
                           static_cast<LONG>(settings.overscanTop), static_cast<LONG>(settings.overscanBottom)};
    LONG rasterWidth = 0, rasterHeight = 0;
    engine_.Draw().GetRasterSize(&rasterWidth, &rasterHeight);
    PlaceOverscanLines(*engine_.Pages().ChromePage(), kOverscanLineIds, overscanLines_, rasterWidth, rasterHeight);
    PlaceOverscanLines(*engine_.Pages().ChromePage(), kReferenceLineIds, stored, rasterWidth, rasterHeight);
}

HRESULT InputRouter::GetOverscanLinePosLeft(LONG* pl)
{
    return ReadLine(overscanLines_, kLeftLine, pl);
}

HRESULT InputRouter::GetOverscanLinePosRight(LONG* pl)
{
    return ReadLine(overscanLines_, kRightLine, pl);
}

HRESULT InputRouter::GetOverscanLinePosTop(LONG* pl)
{
    return ReadLine(overscanLines_, kTopLine, pl);
}

HRESULT InputRouter::GetOverscanLinePosBottom(LONG* pl)
{
    return ReadLine(overscanLines_, kBottomLine, pl);
}

// The title's drag area is tested before the grip, so where both lie under the pointer the window
// command wins.
void InputRouter::OnChromeDoubleClick(float x, float y)
{
    if (!engine_.Pages().ChromePage() || !chromeShown_)
        return;
    LONG pixelX = 0, pixelY = 0;
    RasterPixel(x, y, &pixelX, &pixelY);
    if (InsideChromeControl(L"windowtitledrag", pixelX, pixelY)) {
        // The host window owns the window commands: its default one maximizes or restores.
        if (IOsdFrameLink* frame = engine_.FrameLink())
            PostMessageW(frame->GetHostWindow(), WM_SYSCOMMAND, SC_DEFAULT, -1);
    } else if (InsideChromeControl(L"grip", pixelX, pixelY)) {
        ShowTransporter(VARIANT_FALSE);
    }
}
