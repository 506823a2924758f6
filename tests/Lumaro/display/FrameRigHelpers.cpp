/*
 * Sets a real frame up against a recording host window and player, and lets a test drive it by
 * sending window messages, moving a manual clock or navigating pages. The constructor puts the
 * component, settings and clock in place first, then makes the host window, the frame on it and
 * the engine's pages. What the frame does ends up in the player's call list, the host message list
 * and the script log, and each Take function hands its list over and leaves it empty. The
 * destructor undoes the set-up with the frame first, because the frame, its engine hook and the
 * clock all refer to members of the rig.
 */
#include "FrameRigHelpers.h"

#include "Lumaro/library/folders/MachineComponent.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/screen/Cursor.h"
#include "platform/screen/Painting.h"
#include "platform/screen/ScreenInstall.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <cairo.h>

#include <algorithm>
#include <fstream>

namespace frame_test {

namespace {

constexpr wchar_t kRigHostClass[] = L"FrameRigHost";

} // namespace

HRESULT RecordingPlayer::QueryPlayer(REFIID, void** object)
{
    *object = nullptr;
    return E_NOINTERFACE;
}

// The fixed 7 can be followed through the frame: if it comes back to ResumeGraph, the list shows
// "ResumeGraph 7".
HRESULT RecordingPlayer::HaltGraph(LONG* pausedState)
{
    *pausedState = 7;
    return Record("HaltGraph");
}

// Right and bottom are exclusive: a picture of {10, 20, 30, 40} turns rows 20 to 39 and columns 10
// to 29 red. Rows are not clipped sideways, so left and right must lie within the surface's width.
BOOL RecordingPlayer::Paint(DeviceContext* context)
{
    if (!picture || !context || !context->GetBitmap())
        return FALSE;
    cairo_surface_t* surface = context->GetBitmap()->Surface();
    // Cairo needs a flush before its pixels are touched directly, and the mark_dirty after the
    // loop to notice the change.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        std::uint32_t* row = SurfaceRow(surface, y);
        std::fill(row, row + width, 0xFF000000u);
        if (y >= picture->top && y < picture->bottom)
            std::fill(row + picture->left, row + picture->right, 0xFFFF0000u);
    }
    cairo_surface_mark_dirty(surface);
    return TRUE;
}

std::vector<std::string> RecordingPlayer::Take()
{
    return std::exchange(calls, {});
}

// Compares whole strings, so "Tick 6" does not count a recorded "Tick 66".
size_t RecordingPlayer::Count(const std::string& call) const
{
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

FrameRig::FrameRig(const RigOptions& options)
{
    EXPECT_EQ(RegisterMachineComponent(&componentCookie_), S_OK);
    Settings::SetUserDword(L"DemoTimeOut", options.demoTimeout);
    SetCurrentClock(&clock);
    if (options.onScreen)
        InstallScreenWindows();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = HostProcedure;
    windowClass.lpszClassName = kRigHostClass;
    RegisterClassW(&windowClass);
    const DWORD style = options.onScreen ? WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE : WS_POPUP;
    // The rig travels as the creation parameter, from which HostProcedure picks it up during this
    // very call.
    host = CreateWindowExW(0, kRigHostClass, L"Lumaro", style, 100, 100, 640, 480, nullptr, nullptr, nullptr, this);
    EXPECT_NE(host, nullptr);
    if (options.cursor) {
        EXPECT_TRUE(SetCursorPos(options.cursor->x, options.cursor->y));
    }

    IFullScreenFrame* created = nullptr;
    EXPECT_EQ(FullScreenFrame::CreateInstance(&created, host), S_OK);
    frame = static_cast<FullScreenFrame*>(created);
    FrameCreateParams params;
    params.programFolder = Utf8ToWide(skinFolder.Path());
    params.dataFolder = Utf8ToWide(folders.DataFolder());
    params.skinFolder = params.programFolder;
    params.extensionsFolder = params.programFolder;
    params.mode = options.mode;
    params.fullScreenStyleMask = WS_CAPTION | WS_THICKFRAME;
    params.width = 640;
    params.height = 480;
    params.monitorWidth = 1280;
    params.monitorHeight = 1024;
    params.player = &player;
    params.startFullScreen = options.fullScreen ? TRUE : FALSE;
    EXPECT_EQ(frame->Create(params), S_OK);

    engine = frame->CurrentEngine();
    EXPECT_NE(engine, nullptr);
    // Set before the first navigation, so that "main" already gets a recording script. The map
    // keeps one reference to it and Detach hands the other to the caller; a page made again under
    // the same name replaces its map entry.
    engine->Hooks().createScriptPage = [this](Page& page, ILumaroPage** script) {
        const std::string name = WideToUtf8(page.Name());
        ComPtr<osd_test::RecordingPage> recording = MakeComObject<osd_test::RecordingPage>(name, log, nullptr);
        scripts[name] = recording;
        *script = recording.Detach();
        return S_OK;
    };
    OsdEngineStartValues values;
    values.imageCachePath = Utf8ToWide(folders.DataFolder()) + L"Thumbnail.db";
    values.programFolder = params.programFolder;
    values.pluginFolder = options.mainPage.empty() ? params.programFolder : Utf8ToWide(GetDefaultPluginFolder());
    EXPECT_EQ(engine->Start(values), S_OK);
    for (const char* name : {"main", "sub"}) {
        const bool given = name == std::string("main") && !options.mainPage.empty();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its page entry is added. "sub" stays empty even when a main page is given.
        std::ofstream(skinFolder.Path() + name) << (given ? options.mainPage : "<page/>\n");
        engine->Pages().InsertPageEntry(PageTableEntry{Utf8ToWide(name), {Utf8ToWide(skinFolder.Path() + name)}});
    }
    frame->UpdateLayout();
    Go("main");
    // Set-up and the first navigation leave their own records; dropping them lets a test see only
    // what it causes.
    player.Take();
    TakeLog();
    TakeHostMessages();
}

FrameRig::~FrameRig()
{
    if (frame) {
        frame->Destroy();
        static_cast<IFullScreenFrame*>(frame)->Release();
    }
    scripts.clear();
    if (host)
        DestroyWindow(host);
    SetCurrentClock(nullptr);
    CoRevokeClassObject(componentCookie_);
}

LRESULT FrameRig::HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before WM_NCCREATE find no rig stored and go unrecorded.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* rig = reinterpret_cast<FrameRig*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        rig->hostMessages.push_back(message);
    // The pages decide about closing: a WM_CLOSE is only recorded.
    if (message == WM_CLOSE)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT FrameRig::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(frame->Window(), message, wParam, lParam);
}

void FrameRig::Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// The clock moves in a single jump before the messages are delivered, so timers are judged against
// the new time.
void FrameRig::Advance(ULONGLONG milliseconds)
{
    clock.Advance(milliseconds);
    Pump();
}

std::vector<UINT> FrameRig::TakeHostMessages()
{
    // Messages still waiting in the queue are delivered first, so they are part of the answer.
    Pump();
    return std::exchange(hostMessages, {});
}

std::vector<std::string> FrameRig::TakeLog()
{
    return std::exchange(log, {});
}

void FrameRig::Go(const std::string& page)
{
    Bstr name(Utf8ToWide(page));
    EXPECT_EQ(engine->Pages().Navigate(name.Get(), Variant(), Variant(), Variant(), VARIANT_FALSE, VARIANT_FALSE), S_OK);
}

std::string FrameRig::CurrentPage()
{
    Bstr name;
    engine->Pages().GetCurrentPage(&name);
    return WideToUtf8(name.view());
}

// Answers 0xDEADBEEF when the window has no picture to read; x and y must lie inside the picture.
std::uint32_t WindowPixel(HWND window, int x, int y, bool clear)
{
    HDC dc = GetDC(window);
    if (!dc || !dc->GetBitmap())
        return 0xDEADBEEF;
    cairo_surface_t* surface = dc->GetBitmap()->Surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The stride counts bytes and x counts pixels: with a stride of 2560, pixel (3, 2) starts at
    // byte 2 * 2560 + 3 * 4 = 5132.
    auto* pixel = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride) + x;
    const std::uint32_t value = *pixel;
    if (clear) {
        std::fill_n(data, static_cast<std::size_t>(stride) * cairo_image_surface_get_height(surface), 0);
        cairo_surface_mark_dirty(surface);
    }
    ReleaseDC(window, dc);
    return value;
}

// ShowCursor reports the count only after changing it, so it is raised and lowered again: from 0
// the first call gives 1, the second restores 0, and the answer is 1 - 1 = 0.
int FrameRig::CursorCount()
{
    const int count = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return count - 1;
}

}
