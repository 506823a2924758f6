// The chrome page's switches that input depends on: the chrome shown with the mouse,
// the window state, the transporter switched on or off and placed against the raster's
// edges, the overscan guide lines with their stored positions, and the double click on
// the chrome.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "idl/LayoutGroup.h"
#include "platform/window/Messages.h"
#include "platform/window/ScreenTypes.h"

#include <algorithm>

namespace {

// The largest distance from its edge that SetOverscanLinePos stores for a line.
constexpr LONG kOverscanLineLimit = 80;

// These values index both id tables, overscanLines_ and the position arrays, so all of them must
// keep the order left, right, top, bottom.
enum OverscanLine { kLeftLine, kRightLine, kTopLine, kBottomLine };

constexpr const wchar_t* kOverscanLineIds[] = {L"leftline", L"rightline", L"topline", L"bottomline"};
constexpr const wchar_t* kReferenceLineIds[] = {L"leftlineref", L"rightlineref", L"toplineref", L"bottomlineref"};

// The transporter's snap bits: the edges it keeps to.
constexpr LONG kSnapRight = 1;
// The bits combine: a transporter in the lower right corner has 1 + 8 = 9.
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
        if (vertical)
            control->put_height(rasterHeight);
        else
            control->put_width(rasterWidth);
    }
}

// A missing control counts as height 0, so without a window title the top limit is the raster's
// edge.
LONG ControlHeight(Page& page, const wchar_t* id)
{
    ComPtr<ILumaroControl> control;
    LONG height = 0;
    if (SUCCEEDED(page.GetControl(id, &control)) && control)
        control->get_height(&height);
    return height;
}

} // namespace

void OsdEngine::ShowChrome(bool shown)
{
    if (shown == chromeShown_)
        return;
    // Recorded even without a chrome page, since the double click and the resizer's visibility
    // depend on it.
    chromeShown_ = shown;
    if (!chromePage_)
        return;
    // Passes the remembered state back in, which places a visible transporter again before it is
    // shown with the rest.
    if (shown)
        ShowTransporter(transporterHidden_ ? VARIANT_FALSE : VARIANT_TRUE);
    ShowPageControl(chromePage_, L"transporter", shown && !transporterHidden_);
    ShowPageControl(chromePage_, L"windowtitle", shown);
    // The resizer needs both the chrome shown and a window that is not maximized; SetMaximized
    // applies the same condition from its side.
    ShowPageControl(chromePage_, L"resizer", shown && !maximized_);
    if (!shown) {
        // With the chrome gone the focus goes back to the current page. Both scope objects last
        // until RestoreFocus has returned.
        if (Page* page = CurrentPage()) {
            PageHold hold(*page);
            ScriptContextScope context(*this, page->Entry());
            page->RestoreFocus();
        }
    }
}

void OsdEngine::SetMaximized(bool maximized)
{
    if (maximized == maximized_)
        return;
    maximized_ = maximized;
    if (!chromePage_)
        return;
    ShowPageControl(chromePage_, L"maximize", !maximized);
    ShowPageControl(chromePage_, L"restore", maximized);
    ShowPageControl(chromePage_, L"resizer", !maximized && chromeShown_);
}

// Moves the transporter to a place, or by an offset if relative, keeps it between the title and
// the raster's edges, and records the edges it touches. With snap set, the edges recorded earlier
// override the requested place. An early return leaves dx and dy unwritten.
void OsdEngine::MoveTransporter(bool snap, bool relative, LONG x, LONG y, LONG* dx, LONG* dy)
{
    ComPtr<ILumaroControl> transporter;
    LONG width = 0, height = 0, left = 0, top = 0;
    // Without a raster there is nothing to keep to: the saved place and snap bits stay.
    if (!chromePage_ || Frame().RasterWidth() <= 0 || Frame().RasterHeight() <= 0
        || FAILED(chromePage_->GetControl(L"transporter", &transporter)) || !transporter
        || FAILED(transporter->get_width(&width)) || FAILED(transporter->get_height(&height))
        || FAILED(transporter->get_x(&left)) || FAILED(transporter->get_y(&top)))
        return;
    const LONG titleHeight = ControlHeight(*chromePage_, L"windowtitle");
    if (relative) {
        x += left;
        y += top;
    }
    // Taken before snapping and limiting, so dx and dy report the whole correction.
    const LONG requestedX = x;
    const LONG requestedY = y;
    LONG& snapBits = transporterPlacement_[2];
    if (snap) {
        // Right wins over left when both bits are set; below, top is applied after bottom and
        // wins.
        if (snapBits & kSnapRight)
            x = Frame().RasterWidth() - width;
        else if (snapBits & kSnapLeft)
            x = 0;
        if (snapBits & kSnapBottom)
            y = Frame().RasterHeight() - height;
        if (snapBits & kSnapTop)
            y = titleHeight;
    }
    // The bits have been used and are now found afresh from the final place, so moving away from
    // an edge releases it.
    snapBits = 0;
    // On a raster 1280 wide, a width of 300 at x 1000 reaches 1300, so x becomes 980 and the right
    // bit is set.
    if (x + width >= Frame().RasterWidth()) {
        x = Frame().RasterWidth() - width;
        snapBits |= kSnapRight;
    }
    if (y + height >= Frame().RasterHeight()) {
        y = Frame().RasterHeight() - height;
        snapBits |= kSnapBottom;
    }
    // Tested after the right edge, so a transporter wider than the raster ends at 0 with both bits
    // set. The title limit below follows the bottom edge for the same reason.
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
    // If fixing the group's rectangle fails, it is moved like any other element.
    if (FAILED(transporter->QueryInterface(ILumaroGroup::Iid, reinterpret_cast<void**>(&group))) || !group
        || FAILED(group->SetPosSize(x, y, width, height))) {
        transporter->put_x(x);
        transporter->put_y(y);
    }
    // What the caller must add to its request: 1000 limited to 980 gives -20.
    if (dx)
        *dx = x - requestedX;
    if (dy)
        *dy = y - requestedY;
    transporterPlacement_[0] = x;
    transporterPlacement_[1] = y;
}

void OsdEngine::UpdateTransporterLayout()
{
    // A saved place of 0, 0 is read as none saved; the transporter then starts from where it
    // stands, with an offset of zero.
    if (transporterPlacement_[0] != 0 || transporterPlacement_[1] != 0)
        MoveTransporter(true, false, transporterPlacement_[0], transporterPlacement_[1]);
    else
        MoveTransporter(true, true, 0, 0);
}

// The transporter and the control that brings it back are shown in turn. The state is kept in
// transporterHidden_, so it outlasts hiding the chrome.
HRESULT OsdEngine::ShowTransporter(VARIANT_BOOL f)
{
    const bool on = f != VARIANT_FALSE;
    ShowPageControl(chromePage_, L"transporter", on);
    ShowPageControl(chromePage_, L"showtransporter", !on);
    if (on)
        UpdateTransporterLayout();
    transporterHidden_ = !on;
    return S_OK;
}

HRESULT OsdEngine::IsTransporterOn(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = transporterHidden_ ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT OsdEngine::ShowOverscanLines(VARIANT_BOOL f, VARIANT_BOOL fShowRef)
{
    // Without a chrome page nothing is recorded either: overscanShown_ keeps its value.
    if (!chromePage_)
        return S_OK;
    ShowPageControl(chromePage_, L"overscan", f != VARIANT_FALSE);
    for (const wchar_t* id : kReferenceLineIds)
        ShowPageControl(chromePage_, id, fShowRef != VARIANT_FALSE);
    overscanShown_ = f != VARIANT_FALSE;
    return S_OK;
}

HRESULT OsdEngine::SetOverscanLinePos(LONG left, LONG right, LONG top, LONG bottom)
{
    const LONG positions[] = {left, right, top, bottom};
    for (int line = kLeftLine; line <= kBottomLine; ++line)
        overscanLines_[line] = std::clamp<LONG>(positions[line], 0, kOverscanLineLimit);
    UpdateOverscanLines();
    return S_OK;
}

// Places two sets of lines: the movable ones at the distances held in this object, and the
// reference ones at the distances in the stored settings. The raster size enters both, so the
// lines must be placed again when it changes.
void OsdEngine::UpdateOverscanLines()
{
    if (!chromePage_)
        return;
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    const LONG stored[] = {static_cast<LONG>(settings.overscanLeft), static_cast<LONG>(settings.overscanRight),
                           static_cast<LONG>(settings.overscanTop), static_cast<LONG>(settings.overscanBottom)};
    PlaceOverscanLines(*chromePage_, kOverscanLineIds, overscanLines_, Frame().RasterWidth(), Frame().RasterHeight());
    PlaceOverscanLines(*chromePage_, kReferenceLineIds, stored, Frame().RasterWidth(), Frame().RasterHeight());
}

HRESULT OsdEngine::GetOverscanLinePosLeft(LONG* pl)
{
    return ReadLine(overscanLines_, kLeftLine, pl);
}

HRESULT OsdEngine::GetOverscanLinePosRight(LONG* pl)
{
    return ReadLine(overscanLines_, kRightLine, pl);
}

HRESULT OsdEngine::GetOverscanLinePosTop(LONG* pl)
{
    return ReadLine(overscanLines_, kTopLine, pl);
}

HRESULT OsdEngine::GetOverscanLinePosBottom(LONG* pl)
{
    return ReadLine(overscanLines_, kBottomLine, pl);
}

void OsdEngine::OnChromeDoubleClick(float x, float y)
{
    if (!chromePage_ || !chromeShown_)
        return;
    // The coordinates are fractions of the raster: 0.5 on a width of 1280 is pixel 640.
    const LONG pixelX = static_cast<LONG>(x * Frame().RasterWidth());
    const LONG pixelY = static_cast<LONG>(y * Frame().RasterHeight());
    if (InsideChromeControl(L"windowtitledrag", pixelX, pixelY)) {
        // The host window owns the window commands: its default one maximizes or restores.
        if (frame_)
            PostMessageW(frame_->GetHostWindow(), WM_SYSCOMMAND, SC_DEFAULT, -1);
    } else if (InsideChromeControl(L"grip", pixelX, pixelY)) {
        // Goes through ShowTransporter so that the control for showing it again appears.
        ShowTransporter(VARIANT_FALSE);
    }
}
