/*
 * Builds the interface step by step in the constructor and sets ready_ only at the end, so a
 * caller checks Ready() first: the other methods use frame_ and its main engine unchecked. Key
 * sends a command straight to the frame, while Run and RunFor deliver the thread's messages, among
 * them the timer messages that tick the frame. AwaitPage combines both loops around CurrentPage.
 * The remaining methods read the state those messages have produced, from the current page's
 * controls, the image layers, the player or the rendered pixels.
 */
#include "InterfaceFrame.h"

#include "Lumaro/display/PresenterTestHelpers.h"
#include "Lumaro/ui/drawing/ImageLayer.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "idl/LumaroUIControls.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

namespace {

// The list interface of a control, or null: a List's or a thumbnail grid's.
template <class List>
ComPtr<List> ControlAs(ILumaroControl* control)
{
    // The reference that QueryInterface hands out goes into the ComPtr, which releases it; a
    // control without the interface leaves the pointer null.
    ComPtr<List> list;
    if (control)
        control->QueryInterface(List::Iid, reinterpret_cast<void**>(list.GetAddressOf()));
    return list;
}

// Read is a generic lambda, compiled once for ILumaroList and once for ILumaroThumbnail, so it may
// call only methods that both have under the same name.
template <class Read>
LONG ReadListValue(OsdEngine* engine, const wchar_t* id, Read read)
{
    const int index = engine ? engine->Pages().CurrentIndex() : -1;
    // The index is tested for a negative value before the cast, which would turn -1 into a huge
    // unsigned number.
    if (index < 0 || static_cast<std::size_t>(index) >= engine->Pages().StackSize())
        return -1;
    Page* page = engine->Pages().StackEntry(static_cast<std::size_t>(index))->page;
    ComPtr<ILumaroControl> control;
    if (!page || FAILED(page->GetControl(id, control.GetAddressOf())))
        return -1;
    // Stays -1 when the control is neither kind of list; the result of the read itself is not
    // looked at.
    LONG value = -1;
    if (const ComPtr<ILumaroList> list = ControlAs<ILumaroList>(control.Get()))
        read(list.Get(), &value);
    else if (const ComPtr<ILumaroThumbnail> grid = ControlAs<ILumaroThumbnail>(control.Get()))
        read(grid.Get(), &value);
    return value;
}

} // namespace

// Each failure returns early with ready_ still false and leaves the members made so far to the
// destructor.
InterfaceFrame::InterfaceFrame(DWORD displayMethod, LONG width, LONG height, const std::string& dataFolder)
{
    method_ = displayMethod;
    // Run recognises the frame's display ticks by this timer id, which differs between the
    // Direct3D method and the others.
    tickTimer_ = displayMethod == osmVMR9 ? FullScreenFrame::kDirect3DTickTimer : FullScreenFrame::kOverlayTickTimer;
    host_ = MakeHiddenWindow(width, height);
    IFullScreenFrame* created = nullptr;
    if (!host_ || FAILED(FullScreenFrame::CreateInstance(&created, host_)))
        return;
    frame_ = static_cast<FullScreenFrame*>(created);
    // File names are appended to these folders directly, so the trailing slash matters: "/w/data/"
    // gives "/w/data/FilterPrefs.xml", but "/w/data" would give "/w/dataFilterPrefs.xml".
    const std::wstring program = Utf8ToWide(GetDefaultInstallFolder());
    const std::wstring data = Utf8ToWide(dataFolder);
    if (FAILED(Player::Create(created, &player_))
        || FAILED(Player::Start(player_, static_cast<OSDScreenMode>(displayMethod), data, program + L"FilterPrefs.xml",
                                data + L"FilterPrefs.xml")))
        return;
    FrameCreateParams params;
    params.programFolder = program;
    params.dataFolder = data;
    params.extensionsFolder = Utf8ToWide(GetDefaultPluginFolder());
    params.skinFolder = program;
    params.startupFolder = program + L"startup";
    params.theme = L"default";
    params.language = L"English";
    params.mode = displayMethod;
    params.width = width;
    params.height = height;
    params.monitorWidth = width;
    params.monitorHeight = height;
    params.player = player_;
    if (FAILED(frame_->Create(params)))
        return;
    frame_->StartStartupThread();
    // The result is examined only after the start-up thread has been stopped, so a failed start
    // does not leave that thread running.
    const HRESULT started = frame_->InitMainEngine();
    frame_->StopStartupThread();
    if (FAILED(started)) {
        std::fprintf(stderr, "the main engine did not start (0x%08X)\n", static_cast<unsigned>(started));
        return;
    }
    // A successful start is not enough: the frame must also have switched to the main engine as
    // its current one.
    ready_ = frame_->CurrentEngine() == frame_->MainEngine();
    // The hand-over lays the pages out for the window's monitor, and a hidden window
    // without a display has none: the viewport of the given size is set again, as the
    // engine's start set it.
    if (ready_)
        frame_->SetStartViewport(*frame_->MainEngine());
}

// Undoes the constructor from whatever point it reached. The player was created with the frame's
// interface, so it is stopped and destroyed before the frame's reference is released, and the host
// window goes last.
InterfaceFrame::~InterfaceFrame()
{
    if (frame_) {
        frame_->Destroy();
        if (player_) {
            Player::Stop(player_);
            Player::Destroy(player_);
        }
        static_cast<IFullScreenFrame*>(frame_)->Release();
    }
    if (host_)
        DestroyWindow(host_);
}

void InterfaceFrame::Key(LONG vmsg)
{
    BOOL handled = FALSE;
    frame_->OnCommand(vmsg, &handled);
}

bool InterfaceFrame::Run(const std::function<bool()>& done, std::chrono::milliseconds limit,
                         const std::function<void(double milliseconds, Clock::time_point end)>& onTick)
{
    const Clock::time_point until = Clock::now() + limit;
    MSG message;
    // The condition is asked before the clock, so one that is already true succeeds even with a
    // limit of zero.
    while (!done()) {
        if (Clock::now() >= until)
            return false;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Waits at most 1 ms, because the condition may change through another thread's work
            // without any message arriving here.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
            continue;
        }
        // Other timers and other windows' messages are dispatched too, but not reported to onTick.
        const bool tick =
            message.message == WM_TIMER && message.hwnd == frame_->Window() && message.wParam == tickTimer_;
        // Taken after the message was fetched, so the figure covers its handling and not the wait
        // for it.
        const Clock::time_point start = Clock::now();
        DispatchMessageW(&message);
        if (tick && onTick) {
            const Clock::time_point end = Clock::now();
            onTick(std::chrono::duration<double, std::milli>(end - start).count(), end);
        }
    }
    return true;
}

void InterfaceFrame::RunFor(std::chrono::milliseconds time)
{
    // With nothing to ask between messages the thread sleeps until the next one, as the
    // program's message loop does: an idle figure counts the program's wake-ups only.
    const Clock::time_point until = Clock::now() + time;
    MSG message;
    for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
            continue;
        }
        // Rounded up: 0.4 ms left becomes a wait of 1 ms, where truncation would give 0 and spin
        // until the end.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(remaining.count()), QS_ALLINPUT);
    }
}

// The limit covers only the wait for the page; settle comes on top of it. The name must match
// exactly, including case.
bool InterfaceFrame::AwaitPage(const std::wstring& name, std::chrono::milliseconds settle,
                               std::chrono::milliseconds limit)
{
    if (!Run([&] { return CurrentPage() == name; }, limit)) {
        std::fprintf(stderr, "the page %ls did not come: the interface shows \"%ls\"\n", name.c_str(),
                     CurrentPage().c_str());
        return false;
    }
    RunFor(settle);
    return true;
}

std::wstring InterfaceFrame::CurrentPage()
{
    OsdEngine* engine = frame_->MainEngine();
    const int index = engine->Pages().CurrentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= engine->Pages().StackSize())
        return {};
    Page* page = engine->Pages().StackEntry(static_cast<std::size_t>(index))->page;
    return page ? page->Name() : std::wstring();
}

LONG InterfaceFrame::ControlCount(const wchar_t* id)
{
    return ReadListValue(frame_->MainEngine(), id, [](auto* list, LONG* value) { list->GetCount(value); });
}

LONG InterfaceFrame::ControlTopRow(const wchar_t* id)
{
    return ReadListValue(frame_->MainEngine(), id, [](auto* list, LONG* value) { list->GetSelectStateStart(value); });
}

// Counts layers, not distinct pictures: one picture drawn by two layers counts twice, and an empty
// prefix matches every layer.
LONG InterfaceFrame::PicturesShown(const std::wstring& prefix)
{
    LONG shown = 0;
    for (ImageLayer* layer : frame_->MainEngine()->Draw().ImageLayers())
        if (layer->ShownPictureName().starts_with(prefix))
            ++shown;
    return shown;
}

bool InterfaceFrame::SlideshowActive()
{
    VARIANT_BOOL active = VARIANT_FALSE;
    // Compared with VARIANT_FALSE because a true VARIANT_BOOL is -1, not 1. No player or a failed
    // call counts as no slideshow.
    return player_ && SUCCEEDED(player_->get_slideshow(&active)) && active != VARIANT_FALSE;
}

long InterfaceFrame::LitPixels()
{
    const auto lit = [](const std::uint32_t* pixels, std::size_t count) {
        // The mask drops the top byte, so opaque black, 0xFF000000, is not lit while 0x00000001
        // is.
        return pixels ? static_cast<long>(
                   std::count_if(pixels, pixels + count, [](std::uint32_t pixel) { return (pixel & 0xFFFFFFu) != 0; }))
                      : 0L;
    };
    if (method_ == osmVMR9) {
        ComPtr<IDirect3DDevice9> device;
        frame_->GetDevice(device.GetAddressOf());
        // Without a device the vector is empty and the count is 0.
        const std::vector<std::uint32_t> pixels =
            device ? d3d_test::ReadBackBuffer(device.Get()) : std::vector<std::uint32_t>();
        return lit(pixels.data(), pixels.size());
    }
    std::uint32_t* pixels = nullptr;
    LONG width = 0, height = 0;
    frame_->MainEngine()->Frame().RenderGdiLayer(&pixels, &width, &height, 0, true);
    return lit(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

}
