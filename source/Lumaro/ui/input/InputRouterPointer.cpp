// The pointer: moves, presses and releases offered to the chrome page first (to the
// dialog's content while one is up), drags of the window and the overscan lines the
// chrome starts, and the capture that sends moves and the release to the page in front
// that took the press. Positions arrive as fractions of the client area and reach pages
// as whole raster pixels.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/input/InputRouter.h"
#include "Lumaro/ui/pages/Page.h"
#include "platform/window/WindowPosition.h"

namespace {

constexpr LONG kWindowDrag = 1;
constexpr LONG kTransporterDrag = 2;
// Line drags are 3 plus the line's index, so 3 to 6 stand for left, right, top and bottom; a
// dragMode_ of 0 means no drag.
constexpr LONG kFirstLineDrag = 3;
constexpr LONG kLastLineDrag = 6;

// The pointer methods answer 0 for input that was taken and 1 otherwise; S_FALSE and errors both
// become 1.
LONG Handled(HRESULT hr)
{
    return hr == S_OK ? 0 : 1;
}

// The page input for a pointer move: the move, then the overlay pass when the move
// leaves it.
HRESULT PointerMoveInput(IControlInput& group, LONG x, LONG y)
{
    const HRESULT hr = group.PointerMove(x, y);
    return hr == S_FALSE ? group.PointerMoveOverlay(x, y) : hr;
}

// The page input for a release: Select follows a release the element accepted.
HRESULT PointerUpInput(IControlInput& group, LONG x, LONG y, bool right)
{
    const HRESULT hr = group.PointerUp(x, y);
    // The result of Select is not looked at: the release already counts as taken.
    if (hr == S_OK)
        group.Select(1, right ? 1 : 0, 0);
    return hr;
}

} // namespace

// Fractions are cut off, not rounded: 0.5 of 1281 gives 640. A fraction of 1.0 gives the raster's
// width itself, one past the last pixel.
void InputRouter::RasterPixel(float x, float y, LONG* pixelX, LONG* pixelY)
{
    LONG rasterWidth = 0, rasterHeight = 0;
    engine_.Draw().GetRasterSize(&rasterWidth, &rasterHeight);
    *pixelX = static_cast<LONG>(x * rasterWidth);
    *pixelY = static_cast<LONG>(y * rasterHeight);
}

// Prefers dialogcontent to notificationcontent and skips a hidden one; null without a dialog,
// without a chrome page, or when neither can take input.
ComPtr<IControlInput> InputRouter::GetModalContentGroup()
{
    if (!engine_.Script().DialogUp() || !engine_.Pages().ChromePage())
        return nullptr;
    for (const wchar_t* id : {L"dialogcontent", L"notificationcontent"}) {
        ComPtr<ILumaroControl> control;
        VARIANT_BOOL visible = VARIANT_FALSE;
        if (FAILED(engine_.Pages().ChromePage()->GetControl(id, &control)) || !control
            || FAILED(control->get_visible(&visible)) || visible == VARIANT_FALSE)
            continue;
        ComPtr<IControlInput> input;
        if (SUCCEEDED(control->QueryInterface(IControlInput::Iid, reinterpret_cast<void**>(&input))))
            return input;
    }
    return nullptr;
}

bool InputRouter::InsideChromeControl(const wchar_t* id, LONG x, LONG y)
{
    ComPtr<ILumaroControl> control;
    if (!engine_.Pages().ChromePage() || FAILED(engine_.Pages().ChromePage()->GetControl(id, &control)) || !control)
        return false;
    VARIANT_BOOL visible = VARIANT_FALSE;
    LONG left = 0, top = 0, width = 0, height = 0;
    if (FAILED(control->get_visible(&visible)) || visible == VARIANT_FALSE || FAILED(control->get_x(&left))
        || FAILED(control->get_y(&top)) || FAILED(control->get_width(&width)) || FAILED(control->get_height(&height)))
        return false;
    // The right and bottom sides are excluded, so neighbours do not share a pixel: left 10 and
    // width 20 cover x from 10 to 29.
    return x >= left && x < left + width && y >= top && y < top + height;
}

// Guide lines are tested before the title and the grip, so a line lying across the title can still
// be grabbed. On a hit the press becomes the reference point that DragChrome measures from.
bool InputRouter::StartChromeDrag(float x, float y, LONG pixelX, LONG pixelY)
{
    LONG mode = 0;
    if (overscanShown_) {
        const wchar_t* const lines[] = {L"leftline", L"rightline", L"topline", L"bottomline"};
        for (LONG index = 0; index < 4 && mode == 0; ++index) {
            if (InsideChromeControl(lines[index], pixelX, pixelY))
                mode = kFirstLineDrag + index;
        }
    }
    if (mode == 0 && chromeShown_) {
        if (InsideChromeControl(L"windowtitledrag", pixelX, pixelY))
            mode = kWindowDrag;
        else if (InsideChromeControl(L"grip", pixelX, pixelY))
            mode = kTransporterDrag;
    }
    if (mode == 0)
        return false;
    dragMode_ = mode;
    // Both forms of the point are kept, since a window drag works in fractions of the client area
    // and a transporter drag in raster pixels.
    dragFractionX_ = x;
    dragFractionY_ = y;
    dragPixelX_ = pixelX;
    dragPixelY_ = pixelY;
    return true;
}

void InputRouter::DragChrome(float x, float y, LONG pixelX, LONG pixelY)
{
    if (overscanShown_ && dragMode_ >= kFirstLineDrag && dragMode_ <= kLastLineDrag) {
        LONG lines[4] = {overscanLines_[0], overscanLines_[1], overscanLines_[2], overscanLines_[3]};
        LONG rasterWidth = 0, rasterHeight = 0;
        engine_.Draw().GetRasterSize(&rasterWidth, &rasterHeight);
        // Each entry is the distance from that line's own edge: at pixelX 1890 on a raster 1920
        // wide the right line gets 30. SetOverscanLinePos limits the result.
        const LONG positions[] = {pixelX, rasterWidth - pixelX, pixelY, rasterHeight - pixelY};
        const LONG line = dragMode_ - kFirstLineDrag;
        lines[line] = positions[line];
        SetOverscanLinePos(lines[0], lines[1], lines[2], lines[3]);
    } else if (chromeShown_ && dragMode_ == kWindowDrag && !maximized_ && engine_.FrameLink()) {
        const HWND window = engine_.FrameLink()->GetHostWindow();
        RECT place{}, client{};
        if (window && GetWindowRect(window, &place) && GetClientRect(window, &client)) {
            const LONG dx = static_cast<LONG>((client.right - client.left) * (x - dragFractionX_));
            const LONG dy = static_cast<LONG>((client.bottom - client.top) * (y - dragFractionY_));
            SetWindowPos(window, nullptr, place.left + dx, place.top + dy, place.right - place.left,
                         place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    } else if (chromeShown_ && dragMode_ == kTransporterDrag) {
        // The pointer's reference follows only as far as the transporter really went, so
        // that a drag past an edge has to come back that far before it moves again.
        const LONG stepX = pixelX - dragPixelX_;
        const LONG stepY = pixelY - dragPixelY_;
        LONG dx = 0, dy = 0;
        MoveTransporter(false, true, stepX, stepY, &dx, &dy);
        // With a step of 50 and only 20 left to the edge, dx comes back as -30 and the reference
        // advances by 20.
        pixelX = dragPixelX_ + stepX + dx;
        pixelY = dragPixelY_ + stepY + dy;
    }
    dragFractionX_ = x;
    dragFractionY_ = y;
    dragPixelX_ = pixelX;
    dragPixelY_ = pixelY;
}

// Tries the routes in a fixed order: a captured pointer goes straight to the page in front, a
// running drag comes next, then the chrome page, and last the page in front if no visible chrome
// part lies under the pointer.
LONG InputRouter::OnPointerMove(float x, float y)
{
    LONG pixelX = 0, pixelY = 0;
    RasterPixel(x, y, &pixelX, &pixelY);
    const auto move = [pixelX, pixelY](IControlInput& group) { return PointerMoveInput(group, pixelX, pixelY); };
    const auto pagePath = [&] {
        if (!PageInputOpen())
            return LONG{1};
        const HRESULT hr = CallPageInput(engine_.Pages().CurrentPage(), nullptr, move);
        // The chrome page saves its focus whether or not the page in front took the move, and does
        // so in its own script context.
        if (Page* chrome = engine_.Pages().ChromePage()) {
            PageHold hold(*chrome);
            ScriptContextScope context(engine_, engine_.Pages().ChromeContext());
            chrome->SaveFocus();
        }
        return Handled(hr);
    };
    // Capture comes first so that a press begun in the page keeps receiving moves while the
    // pointer crosses the chrome.
    if (pointerCaptured_ || !engine_.Pages().ChromePage())
        return pagePath();
    if (dragMode_ != 0) {
        DragChrome(x, y, pixelX, pixelY);
        return 0;
    }
    if (CallPageInput(engine_.Pages().ChromePage(), GetModalContentGroup().Get(), move) != S_OK) {
        // A move the chrome did not take still ends here when it lies over one of these parts, so
        // the page beneath does not react to it.
        bool overChrome = false;
        for (const wchar_t* id :
             {L"windowtitle", L"transporter", L"resizer", L"timebar", L"dialogcontent", L"notificationcontent"})
            overChrome = overChrome || InsideChromeControl(id, pixelX, pixelY);
        if (!overChrome)
            return pagePath();
    }
    CurrentPageSavesFocus();
    return 0;
}

LONG InputRouter::OnPointerDown(float x, float y, bool right)
{
    inputArrived_ = true;
    LONG pixelX = 0, pixelY = 0;
    RasterPixel(x, y, &pixelX, &pixelY);
    const auto press = [pixelX, pixelY](IControlInput& group) { return group.PointerDown(pixelX, pixelY); };
    if (!pointerCaptured_ && engine_.Pages().ChromePage()) {
        // The short circuit matters: a press that starts a drag is not also offered to the
        // chrome's elements. A dialog or the right button rules out a drag, and the press goes to
        // the chrome's input directly.
        if ((!engine_.Script().DialogUp() && !right && StartChromeDrag(x, y, pixelX, pixelY))
            || CallPageInput(engine_.Pages().ChromePage(), GetModalContentGroup().Get(), press) == S_OK) {
            CurrentPageSavesFocus();
            return 0;
        }
    }
    if (!PageInputOpen())
        return 1;
    const HRESULT hr = CallPageInput(engine_.Pages().CurrentPage(), nullptr, press);
    // Set only when the page accepted the press; from then on the chrome is bypassed until
    // OnPointerUp.
    if (hr == S_OK)
        pointerCaptured_ = true;
    return Handled(hr);
}

// Ends the capture and any drag whatever the elements answer. Without capture the release is
// offered to the chrome alone, so a page that did not take the press gets no release.
LONG InputRouter::OnPointerUp(float x, float y, bool right)
{
    LONG pixelX = 0, pixelY = 0;
    RasterPixel(x, y, &pixelX, &pixelY);
    const auto release = [pixelX, pixelY, right](IControlInput& group) {
        return PointerUpInput(group, pixelX, pixelY, right);
    };
    LONG result = 1;
    if (!pointerCaptured_) {
        dragMode_ = 0;
        if (engine_.Pages().ChromePage()
            && CallPageInput(engine_.Pages().ChromePage(), GetModalContentGroup().Get(), release) == S_OK) {
            CurrentPageSavesFocus();
            result = 0;
        }
    } else {
        // Cleared before the page is called, and also when page input is closed, so the capture
        // cannot outlast the button.
        pointerCaptured_ = false;
        dragMode_ = 0;
        if (PageInputOpen())
            result = Handled(CallPageInput(engine_.Pages().CurrentPage(), nullptr, release));
    }
    // A right release that nothing took opens the host's context menu; the result stays 1 all the
    // same.
    if (IOsdFrameLink* frame = engine_.FrameLink(); result != 0 && right && frame)
        frame->ShowContextMenu();
    return result;
}

// Past the pointer check the answer is S_OK even with no target, so callers have to look at
// *element, which then is null. A non-null one carries a reference for the caller.
HRESULT InputRouter::DropTargetAt(float x, float y, DWORD* flags, IControlInput** element)
{
    if (!flags || !element)
        return E_POINTER;
    *element = nullptr;
    Page* page = engine_.Pages().CurrentPage();
    if (!PageInputOpen() || !page)
        return S_OK;
    LONG pixelX = 0, pixelY = 0;
    RasterPixel(x, y, &pixelX, &pixelY);
    ComPtr<IControlInput> target;
    const HRESULT hr = CallPageInput(
        page, nullptr, [&](IControlInput& group) { return group.DragOver(pixelX, pixelY, flags, &target); });
    if (hr == S_OK)
        *element = target.Detach();
    return S_OK;
}
