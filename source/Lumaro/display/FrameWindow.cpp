// The frame window: its message map, the mouse in fractions of the client area, the
// resize grip's hit test, GDI painting and the picture of display method 0 (onto the
// overlay's primary surface, or painted), the switch between window and full screen with
// the system screen saver, the engines' layout, and the hidden pop-up window of the
// Direct3D display method.
#include "Lumaro/display/FullScreenFrame.h"
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/pages/Page.h"
#include "common/TraceLog.h"
#include "platform/kernel/LastError.h"
#include "platform/screen/Cursor.h"
#include "platform/screen/Focus.h"
#include "platform/screen/Monitors.h"
#include "platform/screen/Painting.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "platform/window/WindowPosition.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// CreatePopupWindow passes this name both to RegisterClassW and to CreateWindowExW. The two must
// stay the same string, or the window is asked for by a class that was not registered.
constexpr wchar_t kPopupWindowClass[] = L"LumaroFullScreenWindow";
constexpr wchar_t kPopupWindowTitle[] = L"LumaroFullScreen";
// The host window's context menu: wParam 0, lParam the mouse message.
constexpr UINT kContextMenuMessage = WM_APP + 6;
// Numbers of messages the frame window receives, each a case of ProcessWindowMessage. A changed
// value must change at the sender too, and two equal values would clash as case labels.
constexpr UINT kGraphEventMessage = WM_APP + 1;
constexpr UINT kGraphEventIdleMessage = WM_APP + 2;
constexpr UINT kSecondGraphEventMessage = WM_APP + 3;
constexpr UINT kCheckDriveMessage = WM_APP + 7;
constexpr UINT kPlayerFrameMessage = WM_APP + 12;
// Milliseconds between the last WM_SIZE and the layout timer. OnSize starts the wait again with
// each size message, so dragging the window's edge leads to one layout after the drag instead of
// one per step.
constexpr UINT kLayoutDelay = 100;
// A pointer move counts as the user's only beyond this squared distance in pixels.
constexpr LONG kPointerJitter = 4;

// The signed 16-bit coordinates of a mouse message.
POINT PointOf(LPARAM lParam)
{
    // The casts to short keep the sign. While the mouse is captured the pointer may lie left of or
    // above the client area: a low word of 0xFFFE must give x = -2, not 65534.
    return POINT{static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF)};
}

// The client point as fractions of the window's client width and height.
void ClientFractions(HWND window, POINT point, float* x, float* y)
{
    // Pixel 320 of a client 1280 wide gives 0.25. A captured pointer outside the window gives
    // fractions below 0 or above 1, which are passed on unclamped, and an empty client area gives
    // 0 instead of a division by zero.
    RECT client{};
    GetClientRect(window, &client);
    const LONG width = client.right - client.left;
    const LONG height = client.bottom - client.top;
    *x = width > 0 ? static_cast<float>(point.x) / static_cast<float>(width) : 0.0f;
    *y = height > 0 ? static_cast<float>(point.y) / static_cast<float>(height) : 0.0f;
}

bool OsdOff(OsdEngine& engine)
{
    // Only a successful call that reports false counts as off. If the engine cannot tell, the
    // display is taken as on, and the callers then keep the mouse from the DVD.
    VARIANT_BOOL on = VARIANT_TRUE;
    return SUCCEEDED(engine.IsOSDOn(&on)) && on == VARIANT_FALSE;
}

} // namespace

// handled tells WindowProcedure whether to return this result or to ask DefWindowProcW. It starts
// as true, so a new case that wants the default treatment must set it back, as the default branch
// and OnNcHitTest do.
LRESULT FullScreenFrame::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    *handled = true;
    switch (message) {
    case WM_TIMER:
        return OnTimer(wParam);
    // Answered without drawing, which keeps DefWindowProcW from erasing the background before the
    // picture is painted over it; an erase in between would show as flicker.
    case WM_ERASEBKGND:
        return 0;
    case WM_SIZE:
        return OnSize();
    // The two graph messages differ only in the first argument of the host's call: 1 here, 0 for
    // the idle message. Like the other messages for the player they are dropped while there is no
    // player host.
    case kGraphEventMessage:
        if (playerHost_)
            playerHost_->OnGraphEvent(1, 0);
        return 0;
    case kGraphEventIdleMessage:
        if (playerHost_)
            playerHost_->OnGraphEvent(0, 0);
        return 0;
    case kSecondGraphEventMessage:
        if (playerHost_)
            playerHost_->OnSecondGraphEvent();
        return 0;
    case kCheckDriveMessage:
        if (playerHost_)
            playerHost_->OnDiscInfoReady();
        return 0;
    case kEnableRenderingMessage:
        EnableRendering();
        return 0;
    case kPlayerFrameMessage: {
        if (!playerHost_)
            return 0;
        // The player's message runs as a call from the chrome page's script.
        OsdEngine* engine = CurrentEngine();
        // Without an engine there is no chrome page whose script context could be entered, so the
        // player is called directly.
        if (!engine) {
            playerHost_->PlayQueueIndex(static_cast<LONG>(wParam));
            return 0;
        }
        // The scope object has to live until PlayQueueIndex has returned, so the call stays in the
        // same block below it.
        ScriptContextScope context(*engine, engine->Pages().ChromeContext());
        playerHost_->PlayQueueIndex(static_cast<LONG>(wParam));
        return 0;
    }
    case WM_MOUSEMOVE:
        return OnMouseMove(lParam);
    case WM_LBUTTONDOWN:
        return OnLeftButtonDown(lParam);
    case WM_RBUTTONDOWN:
        return OnRightButtonDown(lParam);
    case WM_LBUTTONUP:
        return OnLeftButtonUp(lParam);
    case WM_RBUTTONUP:
        return OnRightButtonUp(lParam);
    case WM_LBUTTONDBLCLK:
        return OnLeftButtonDoubleClick(lParam);
    case WM_NCHITTEST:
        return OnNcHitTest(lParam, handled);
    case WM_PAINT:
        return OnPaint();
    default:
        *handled = false;
        return 0;
    }
}

// Tells whether the pointer still sits exactly where SetFullScreen recorded it. Windows sends
// WM_MOUSEMOVE when a window moves under a still pointer, and such a message must not count as the
// user's. The first different position clears the record, so a later return to the same spot is a
// real move.
bool FullScreenFrame::PointerRestsSinceWindowChange()
{
    std::optional<POINT> resting;
    {
        CriticalSectionLock hold(frameLock_);
        resting = restingCursor_;
    }
    if (!resting)
        return false;
    POINT cursor{};
    GetCursorPos(&cursor);
    if (cursor.x == resting->x && cursor.y == resting->y)
        return true;
    CriticalSectionLock hold(frameLock_);
    restingCursor_.reset();
    return false;
}

LRESULT FullScreenFrame::OnMouseMove(LPARAM lParam)
{
    if (PointerRestsSinceWindowChange())
        return 0;
    POINT last{};
    {
        CriticalSectionLock hold(frameLock_);
        last = lastCursor_;
    }
    // The pointer's screen position as the message reports it: the screen's global pointer
    // state may lag behind the window's own reports and hide a move.
    RECT frame{};
    GetWindowRect(window_, &frame);
    const POINT client = PointOf(lParam);
    // The frame window is a child without borders, so the corner of its window rectangle is also
    // its client origin. With the window at x = 100 a client x of 30 is screen x 130.
    const POINT now{frame.left + client.x, frame.top + client.y};
    const LONG dx = now.x - last.x;
    const LONG dy = now.y - last.y;
    // The squared distance needs no root. A step of (2, 0) gives 4, which is not beyond
    // kPointerJitter; (2, 1) gives 5 and wakes the cursor and ends the demo.
    const LONG distance = dx * dx + dy * dy;
    if (distance > kPointerJitter) {
        StopDemo();
        ShowCursor(TRUE);
    }
    // Steps of squared length 1 to 4 do not show the cursor but still go on from here: they update
    // lastCursor_ and reach the engine. The next distance is therefore measured from this
    // position, and small steps do not add up.
    if (distance == 0)
        return 0;
    OsdEngine* engine = nullptr;
    {
        CriticalSectionLock hold(frameLock_);
        lastCursor_ = now;
        engine = currentEngine_;
    }
    if (engine)
        MovePointer(*engine, PointOf(lParam));
    return 0;
}

// The engine is asked first, in fractions of the client area. The DVD gets the move, in client
// pixels, only when the engine answers other than 0 and the on-screen display is known to be off.
void FullScreenFrame::MovePointer(OsdEngine& engine, POINT point)
{
    float x = 0, y = 0;
    ClientFractions(window_, point, &x, &y);
    if (engine.Input().OnPointerMove(x, y) != 0 && OsdOff(engine) && playerHost_)
        playerHost_->DvdMouseMove(point.x, point.y);
}

LRESULT FullScreenFrame::OnLeftButtonDown(LPARAM lParam)
{
    StopDemo();
    // Capture keeps the mouse messages coming here when the pointer leaves the window with the
    // button down. Without it the matching button-up could go to another window; OnLeftButtonUp
    // releases it.
    SetCapture(window_);
    ShowCursor(TRUE);
    OsdEngine* engine = CurrentEngine();
    if (!engine)
        return 0;
    const POINT point = PointOf(lParam);
    // The position goes to the engine before the press. OnMouseMove may have dropped the last move
    // because the pointer was resting after a window change, and the press would then meet an
    // outdated position.
    MovePointer(*engine, point);
    float x = 0, y = 0;
    ClientFractions(window_, point, &x, &y);
    if (engine->Input().OnPointerDown(x, y, false) != 0 && OsdOff(*engine) && playerHost_)
        playerHost_->DvdMouseClick(point.x, point.y);
    return 0;
}

// The same order as for the left button, but with true as the button flag and with the engine's
// answers unused: a right click is not passed to the DVD.
LRESULT FullScreenFrame::OnRightButtonDown(LPARAM lParam)
{
    StopDemo();
    SetCapture(window_);
    ShowCursor(TRUE);
    OsdEngine* engine = CurrentEngine();
    if (!engine)
        return 0;
    float x = 0, y = 0;
    ClientFractions(window_, PointOf(lParam), &x, &y);
    engine->Input().OnPointerMove(x, y);
    engine->Input().OnPointerDown(x, y, true);
    return 0;
}

LRESULT FullScreenFrame::OnLeftButtonUp(LPARAM lParam)
{
    StopDemo();
    ReleaseCapture();
    if (OsdEngine* engine = CurrentEngine()) {
        float x = 0, y = 0;
        ClientFractions(window_, PointOf(lParam), &x, &y);
        engine->Input().OnPointerUp(x, y, false);
    }
    return 0;
}

LRESULT FullScreenFrame::OnRightButtonUp(LPARAM lParam)
{
    StopDemo();
    ReleaseCapture();
    // Starts as not taken, so that the host's context menu can still open when there is no engine.
    LONG notTaken = 1;
    if (OsdEngine* engine = CurrentEngine()) {
        float x = 0, y = 0;
        ClientFractions(window_, PointOf(lParam), &x, &y);
        notTaken = engine->Input().OnPointerUp(x, y, true);
    }
    // Full screen over Direct3D the desktop menu would open behind the picture.
    const DWORD method = DisplayMethod();
    // In a window the menu opens for each method but the Xcard; in full screen only for the
    // overlay method. The message is posted, not sent, so this handler returns before the host
    // opens its menu.
    if (notTaken != 0 && method != osmXcard && (!IsFullScreen() || method == osmOverlay))
        PostMessageW(hostWindow_, kContextMenuMessage, 0, WM_RBUTTONUP);
    return 0;
}

// The window class has CS_DBLCLKS, so this message arrives in place of the second WM_LBUTTONDOWN.
// The second press of a double click thus does not pass through OnLeftButtonDown.
LRESULT FullScreenFrame::OnLeftButtonDoubleClick(LPARAM lParam)
{
    StopDemo();
    if (OsdEngine* engine = CurrentEngine()) {
        float x = 0, y = 0;
        ClientFractions(window_, PointOf(lParam), &x, &y);
        engine->Input().OnChromeDoubleClick(x, y);
    }
    return 0;
}

// Gives the limit of the grip's triangle in screen coordinates: a point belongs to it when x + y
// is greater. With right 800, bottom 600 and a grip of 20 the limit is 1380, so (795, 590) is
// inside and (795, 580) is not. Without a visible resizer the grip is 0 and the limit 1400, which
// no point of the window passes.
HRESULT FullScreenFrame::GetResizeGripThreshold(LONG* value)
{
    if (!value)
        return E_POINTER;
    RECT rect{};
    GetWindowRect(window_, &rect);
    LONG gripWidth = 0;
    OsdEngine* engine = CurrentEngine();
    Page* chrome = engine ? engine->Pages().ChromePage() : nullptr;
    ComPtr<ILumaroControl> resizer;
    VARIANT_BOOL visible = VARIANT_FALSE;
    LONG designWidth = 0;
    // The order of the tests matters: each value is read only after the call that fills it has
    // succeeded. A chrome page also proves that engine is not null, which the block below relies
    // on.
    if (chrome && SUCCEEDED(chrome->GetControl(L"resizer", resizer.GetAddressOf())) && resizer
        && SUCCEEDED(resizer->get_visible(&visible)) && visible != VARIANT_FALSE
        && SUCCEEDED(resizer->get_width(&designWidth))) {
        LONG rasterWidth = 0;
        LONG rasterHeight = 0;
        engine->Draw().GetRasterSize(&rasterWidth, &rasterHeight);
        RECT client{};
        GetClientRect(window_, &client);
        // Turns the control's design width into window pixels: 24 on a raster 1280 wide becomes 12
        // in a client area of 640. The division drops the fraction.
        if (rasterWidth > 0)
            gripWidth = designWidth * (client.right - client.left) / rasterWidth;
    }
    *value = rect.right + rect.bottom - gripWidth;
    return S_OK;
}

LRESULT FullScreenFrame::OnNcHitTest(LPARAM lParam, bool* handled)
{
    LONG threshold = 0;
    // WM_NCHITTEST carries screen coordinates, unlike the other mouse messages handled here. The
    // threshold is in screen coordinates too, so neither side is converted.
    const POINT point = PointOf(lParam);
    if (SUCCEEDED(GetResizeGripThreshold(&threshold)) && point.x + point.y > threshold) {
        // The host window underneath answers the bottom-right triangle and resizes.
        *handled = true;
        return HTTRANSPARENT;
    }
    *handled = false;
    return 0;
}

LRESULT FullScreenFrame::OnPaint()
{
    PAINTSTRUCT paint{};
    // BeginPaint and EndPaint run even when nothing is drawn. They mark the region as valid;
    // without them Windows would go on sending WM_PAINT.
    HDC dc = BeginPaint(window_, &paint);
    if (dc && paint.rcPaint.right > paint.rcPaint.left && paint.rcPaint.bottom > paint.rcPaint.top) {
        // The lock is held for the whole painting, because currentEngine_ is changed under the
        // same lock. With an overlay mixer attached this painting is left out.
        CriticalSectionLock hold(frameLock_);
        if (!overlay_.IsAttached() && DisplayMethod() == osmOverlay && currentEngine_)
            currentEngine_->Frame().PaintGdi(dc, paint.rcPaint);
    }
    EndPaint(window_, &paint);
    RepaintDirect3D();
    return 0;
}

void FullScreenFrame::RepaintDirect3D()
{
    if (DisplayMethod() != osmVMR9)
        return;
    ComPtr<ID3DPresenter> presenter;
    if (SUCCEEDED(Presenter(presenter.GetAddressOf())))
        presenter->Repaint();
}

LRESULT FullScreenFrame::OnSize()
{
    // Layout waits for the timer, but a Direct3D picture is repainted at once so that the resized
    // window does not stay uncovered meanwhile.
    KillTimer(window_, kLayoutTimer);
    SetTimer(window_, kLayoutTimer, kLayoutDelay, nullptr);
    RepaintDirect3D();
    CriticalSectionLock hold(frameLock_);
    // A countdown that is running starts over at its full length. One that stands at 0 stays
    // there, so a resize does not start the hiding of the cursor by itself.
    if (cursorCountdown_ != 0)
        cursorCountdown_ = kCursorHideMilliseconds;
    return 0;
}

// Presents for the Xcard and the overlay method only. With Direct3D it answers S_OK without
// drawing, since there the render loop calls the frame through IRenderClient.
HRESULT FullScreenFrame::PresentFrame(LONG kind, BOOL flag)
{
    const DWORD method = DisplayMethod();
    if (method == osmXcard)
        return PresentXcardFrame(kind, flag);
    if (method != osmOverlay)
        return S_OK;
    FpuPrecisionGuard guard;
    CriticalSectionLock hold(frameLock_);
    if (!currentEngine_)
        return S_OK;
    // An overlay mixer that had its first update takes the picture onto the primary
    // surface; until then, and without one, the picture is painted into the window.
    if (overlay_.IsReady()) {
        // RenderGdiLayer sets this to the engine's rows. They are used up by CopyToPrimary while
        // frameLock_ is still held.
        std::uint32_t* pixels = nullptr;
        LONG width = 0, height = 0;
        currentEngine_->Frame().RenderGdiLayer(&pixels, &width, &height, 0, false);
        overlay_.CopyToPrimary(pixels, width, height, window_);
        return S_OK;
    }
    // A page that drew nothing anew leaves the window's picture as it is (an exposed
    // window is painted again by its paint message), but for a copy once a second.
    if (currentEngine_->Frame().ComposeGdiPicture() == 0 && ++framesSinceCopy_ < kFramesBetweenUnchangedCopies)
        return S_OK;
    // The counter counts unchanged frames in a row: the && above raises it only when
    // ComposeGdiPicture gave 0. Each copy starts the count again.
    framesSinceCopy_ = 0;
    HDC dc = GetDC(window_);
    if (!dc)
        return S_OK;
    currentEngine_->Frame().CopyGdiPicture(dc);
    ReleaseDC(window_, dc);
    return S_OK;
}

// Works in two steps: the engine's layers are copied into local rows under the lock, and the board
// is updated after the lock is released. Other users of the engine do not have to wait for the
// board that way.
HRESULT FullScreenFrame::PresentXcardFrame(LONG kind, BOOL flag)
{
    FpuPrecisionGuard guard;
    // Rows that stay empty reach the board as a null pointer, which is how an unchanged plane is
    // left out of the update.
    std::vector<std::uint32_t> interfaceRows;
    std::vector<std::uint32_t> videoRows;
    bool interfaceChanged = false;
    bool videoChanged = false;
    {
        CriticalSectionLock hold(frameLock_);
        if (currentEngine_) {
            std::uint32_t* pixels = nullptr;
            LONG width = 0, height = 0;
            interfaceChanged = currentEngine_->Frame().RenderGdiLayer(&pixels, &width, &height, 0, false) != 0;
            if (interfaceChanged)
                CopyRowsBottomUp(pixels, width, height, &interfaceRows);
            // This second call overwrites pixels, width and height, so the interface rows must
            // have been copied before it. The flag makes the video rows go along even when they
            // did not change.
            videoChanged = currentEngine_->Frame().RenderGdiLayer(&pixels, &width, &height, 1, false) != 0;
            if (videoChanged || flag)
                CopyRowsBottomUp(pixels, width, height, &videoRows);
        }
    }
    // Kinds 0 and 1 are dropped when nothing changed and the flag is not set. Other kinds go to
    // the board in any case, even with no rows at all.
    if (!interfaceChanged && !videoChanged && !flag && (kind == 0 || kind == 1))
        return S_OK;
    return xcardOsd_.Update(kind, interfaceRows.empty() ? nullptr : interfaceRows.data(),
                            xcardFrame_.empty() ? nullptr : xcardFrame_.data(),
                            videoRows.empty() ? nullptr : videoRows.data());
}

void FullScreenFrame::CopyRowsBottomUp(const std::uint32_t* pixels, LONG width, LONG height,
                                       std::vector<std::uint32_t>* rows) const
{
    // The engine's surfaces hold the top row first; the board's planes read the rows
    // bottom-up. A surface of another size than the board's frame gives nothing.
    rows->clear();
    if (!pixels || width != xcardWidth_ || height != xcardHeight_)
        return;
    // Row 0 of the result is the last row of the source: at a height of 480 it is copied from row
    // 479, and row 479 from row 0. The sizes are widened before the multiplication.
    rows->resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (LONG row = 0; row < height; ++row)
        std::copy_n(pixels + static_cast<size_t>(height - 1 - row) * width, width,
                    rows->data() + static_cast<size_t>(row) * width);
}

// Switches by changing the host window's style, place and topmost state; the display mode stays.
// The order is: tell the engines, set the mode bits, move the window, lay out, and last reset the
// device, so that each step sees the results of those before it. With force it runs through even
// when the state is already right, as Create needs.
void FullScreenFrame::SetFullScreen(BOOL full, BOOL notTopmost, BOOL force)
{
    const DWORD method = DisplayMethod();
    if (method != osmXcard || full) {
        CriticalSectionLock hold(frameLock_);
        if (currentEngine_)
            currentEngine_->Input().SetMaximized(full != FALSE);
        // The main engine is told separately only while another engine is current, so neither gets
        // the call twice.
        if (mainEngine_ && mainEngine_.get() != currentEngine_)
            mainEngine_->Input().SetMaximized(full != FALSE);
    }
    if (method == osmXcard) {
        // The Xcard board is the screen: always full.
        mode_ |= kFullScreenBit;
        return;
    }
    const bool wasFull = (mode_ & kFullScreenBit) != 0;
    const bool wasNotTopmost = (mode_ & kNotTopmostBit) != 0;
    const bool fullChanges = (full != FALSE) != wasFull;
    // In full screen a changed topmost wish alone is enough to go on: full again with another
    // notTopmost places the window anew. In a window that wish is ignored, so a repeated call ends
    // here.
    if (!force && !fullChanges && (!full || (notTopmost != FALSE) == wasNotTopmost))
        return;
    if (fullChanges) {
        if (full)
            systemScreenSaver_.SwitchOff(static_cast<OSDScreenMode>(method));
        else
            systemScreenSaver_.Restore(static_cast<OSDScreenMode>(method));
    }
    // Taken before the window moves and set again by SetCursorPos at the end. The Win32
    // ::ShowCursor calls in between lower and raise a counter, so a return added between them
    // would leave the cursor hidden.
    POINT cursor{};
    GetCursorPos(&cursor);
    if (fullChanges && !force) {
        // The switch moves the window under the pointer, which stays where it is. (The
        // frame's start takes the pointer's place itself.)
        CriticalSectionLock hold(frameLock_);
        lastCursor_ = cursor;
        restingCursor_ = cursor;
    }
    ::ShowCursor(FALSE);
    if (method == osmVMR9 && popupWindow_)
        ShowWindow(popupWindow_, SW_HIDE);
    // Saved only when coming from a window. A forced repeat in full screen would otherwise store
    // the style that already had its bits removed.
    if (!wasFull)
        savedHostStyle_ = GetWindowLongPtrW(hostWindow_, GWL_STYLE);
    if (full) {
        // The bits must be set before UpdateLayout runs, which reads them to choose the viewport.
        // Going back to a window leaves kNotTopmostBit as it was.
        mode_ |= kFullScreenBit;
        mode_ = notTopmost ? (mode_ | kNotTopmostBit) : (mode_ & ~kNotTopmostBit);
    } else {
        mode_ &= ~kFullScreenBit;
    }
    {
        FpuPrecisionGuard guard;
        ComPtr<ID3DPresenter> presenter;
        // During Create there is no presenter yet, because the chain starts after the first
        // switch. That failure is expected and passed over.
        if (SUCCEEDED(Presenter(presenter.GetAddressOf())))
            presenter->ClearInterface();
    }
    const LONG_PTR style = GetWindowLongPtrW(hostWindow_, GWL_STYLE);
    if (full) {
        const RECT monitor = GetWindowMonitorRect(window_);
        SetWindowLongPtrW(hostWindow_, GWL_STYLE, style & ~static_cast<LONG_PTR>(fullScreenStyleMask_));
        SetWindowPos(hostWindow_, notTopmost ? HWND_NOTOPMOST : HWND_TOPMOST, monitor.left, monitor.top,
                     monitor.right - monitor.left, monitor.bottom - monitor.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        if (fullChanges)
            ShowCursor(FALSE);
    } else {
        SetWindowLongPtrW(hostWindow_, GWL_STYLE, style | static_cast<LONG_PTR>(fullScreenStyleMask_));
        SetWindowPos(hostWindow_, Settings::MainProcessRecord().alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        ShowCursor(TRUE);
    }
    // Moving the host window may have started the layout timer through WM_SIZE. It is stopped
    // because the layout follows directly below when there is a player host.
    KillTimer(window_, kLayoutTimer);
    if (playerHost_) {
        UpdateLayout();
        playerHost_->FitVideoWindow();
    }
    // Comes after the window has its new size, so the device is reset for the final one.
    if (method == osmVMR9)
        ResetDevice(TRUE);
    SetCursorPos(cursor.x, cursor.y);
    ::ShowCursor(TRUE);
}

void FullScreenFrame::UpdateLayout()
{
    KillTimer(window_, kLayoutTimer);
    RECT client{};
    OsdEngine* engine = nullptr;
    {
        CriticalSectionLock hold(frameLock_);
        GetClientRect(window_, &client);
        engine = currentEngine_;
    }
    const LONG clientWidth = client.right - client.left;
    const LONG clientHeight = client.bottom - client.top;
    // A minimized window has an empty client area. The engines then keep their last viewport
    // instead of getting one of size 0.
    if (clientWidth <= 0 || clientHeight <= 0)
        return;
    // Null when the main engine is the current one, so the loops below set the viewport once per
    // engine.
    OsdEngine* main = mainEngine_.get() != engine ? mainEngine_.get() : nullptr;
    if (DisplayMethod() == osmXcard) {
        if (automaticAspect_ && xcardHeight_ > 0)
            aspectRatio_ = static_cast<float>(xcardWidth_) / static_cast<float>(xcardHeight_);
        for (OsdEngine* each : {engine, main})
            if (each)
                each->Frame().SetViewport(true, 0, aspectRatio_, xcardWidth_, xcardHeight_, xcardWidth_, xcardHeight_,
                                          xcardWidth_, xcardHeight_);
        return;
    }
    const RECT monitor = GetWindowMonitorRect(window_);
    const LONG width = monitor.right - monitor.left;
    const LONG height = monitor.bottom - monitor.top;
    // An automatic ratio follows the monitor the window is on now: 1920 by 1080 gives about 1.78.
    // A ratio set by hand is left alone.
    if (automaticAspect_ && height > 0)
        aspectRatio_ = static_cast<float>(width) / static_cast<float>(height);
    const bool full = IsFullScreen() != 0;
    // The flag is 0 only for a topmost full-screen window; a normal window and a full-screen one
    // that is not topmost both give 1.
    const LONG windowFlag = !full || (mode_ & kNotTopmostBit) != 0 ? 1 : 0;
    for (OsdEngine* each : {engine, main})
        if (each)
            each->Frame().SetViewport(full, windowFlag, aspectRatio_, clientWidth, clientHeight, clientWidth,
                                      clientHeight, width, height);
    // Shows the new layout at once instead of at the next tick.
    if (DisplayMethod() == osmOverlay)
        PresentFrame(kPresentRefresh, FALSE);
}

HRESULT FullScreenFrame::CreatePopupWindow()
{
    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = PopupWindowProcedure;
    windowClass.lpszClassName = kPopupWindowClass;
    // Registered once for the process; a second frame finds the class there.
    RegisterClassW(&windowClass);
    // this travels as lpCreateParams to WM_NCCREATE, where PopupWindowProcedure stores it in the
    // window's user data.
    popupWindow_ = CreateWindowExW(WS_EX_NOACTIVATE, kPopupWindowClass, kPopupWindowTitle, WS_POPUP | WS_MINIMIZE, 0, 0,
                                   0, 0, nullptr, nullptr, instance_, this);
    if (!popupWindow_) {
        // The error is read before the trace log is called, since other calls may change it. An
        // error code of 0 would become S_OK, hence the fall back to E_FAIL below.
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        GetTraceLog().Error(hr, L"The full-screen pop-up window was not created");
        return FAILED(hr) ? hr : E_FAIL;
    }
    ShowWindow(popupWindow_, SW_HIDE);
    return S_OK;
}

void FullScreenFrame::DestroyPopupWindow()
{
    if (!popupWindow_)
        return;
    // Cleared first, so that the messages DestroyWindow sends go to DefWindowProcW and not to the
    // frame.
    SetWindowLongPtrW(popupWindow_, GWLP_USERDATA, 0);
    DestroyWindow(popupWindow_);
    popupWindow_ = nullptr;
}

LRESULT FullScreenFrame::PopupWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* frame = reinterpret_cast<FullScreenFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The range covers the pointer move, the left button's down, up and double click, and the
    // right button's down and up. The right double click and the wheel have higher numbers and get
    // the default treatment. Coordinates are handed on unchanged.
    if (frame && message >= WM_MOUSEMOVE && message <= WM_RBUTTONUP)
        return frame->SendToWindow(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}
