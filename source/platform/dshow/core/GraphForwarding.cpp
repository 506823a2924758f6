// The graph manager's renderer interfaces: each call goes to the first renderer that
// offers the interface.
#include "platform/dshow/core/FilterGraph.h"

// Face names the interface to look for, and call is run on the first filter in filters_ order that
// is a renderer and answers QueryInterface for it. The result of the call goes back unchanged,
// including success codes such as S_FALSE. With no such renderer the call is never run, the
// caller's output arguments stay unwritten and the answer is E_NOINTERFACE, so callers must check
// the result before reading an output.
template <class Face, class Call>
HRESULT CFilterGraph::ForwardToRenderer(Call call)
{
    // Declared outside the locked block because it must keep the renderer alive during the call,
    // even if the filter leaves the graph in the meantime.
    ComPtr<Face> face;
    {
        // Covers only the search. The call itself runs after this scope ends, so a renderer that
        // blocks or calls back into the graph does not do so under this lock.
        std::lock_guard lock(lock_);
        for (const auto& filter : filters_) {
            // The renderer test comes first, so another kind of filter is passed over even when it
            // offers the interface. A failed query leaves face null and the search moves on.
            if (IsRenderer(filter.Get())
                && SUCCEEDED(
                    filter->QueryInterface(Face::Iid, reinterpret_cast<void**>(face.ReleaseAndGetAddressOf()))))
                break;
        }
    }
    return face ? call(face.Get()) : E_NOINTERFACE;
}

// The string stays the caller's, as is the COM rule for an input BSTR; it is passed on without a
// copy.
HRESULT CFilterGraph::put_Caption(BSTR caption)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_Caption(caption); });
}

// By the COM rule for output strings, the caller frees the returned BSTR with SysFreeString.
HRESULT CFilterGraph::get_Caption(BSTR* caption)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_Caption(caption); });
}

// The style is passed on whole and nothing here merges it with the current one. To change one bit,
// a caller starts from the value that get_WindowStyle returned.
HRESULT CFilterGraph::put_WindowStyle(LONG style)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_WindowStyle(style); });
}

HRESULT CFilterGraph::get_WindowStyle(LONG* style)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_WindowStyle(style); });
}

// Carries the extended style bits, which are separate from those of put_WindowStyle; a bit given
// to the wrong one of the two means something else.
HRESULT CFilterGraph::put_WindowStyleEx(LONG style)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_WindowStyleEx(style); });
}

HRESULT CFilterGraph::get_WindowStyleEx(LONG* style)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_WindowStyleEx(style); });
}

// An automation flag, where OATRUE is -1 and OAFALSE is 0. The value is not normalised on the way,
// so a 1 arrives at the renderer as 1.
HRESULT CFilterGraph::put_AutoShow(LONG autoShow)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_AutoShow(autoShow); });
}

HRESULT CFilterGraph::get_AutoShow(LONG* autoShow)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_AutoShow(autoShow); });
}

// Takes a ShowWindow command such as SW_MINIMIZE or SW_RESTORE, not a set of style bits.
HRESULT CFilterGraph::put_WindowState(LONG state)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_WindowState(state); });
}

HRESULT CFilterGraph::get_WindowState(LONG* state)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_WindowState(state); });
}

HRESULT CFilterGraph::put_BackgroundPalette(LONG palette)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_BackgroundPalette(palette); });
}

HRESULT CFilterGraph::get_BackgroundPalette(LONG* palette)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_BackgroundPalette(palette); });
}

// The graph keeps no copy of this or the other window settings. If a different renderer later
// becomes the first match, it has its own state and not the values set before.
HRESULT CFilterGraph::put_Visible(LONG visible)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_Visible(visible); });
}

HRESULT CFilterGraph::get_Visible(LONG* visible)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_Visible(visible); });
}

// Each single-edge setter searches for the renderer again. SetWindowPosition passes all four
// values after one search, so they reach the same window together.
HRESULT CFilterGraph::put_Left(LONG left)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_Left(left); });
}

HRESULT CFilterGraph::get_Left(LONG* left)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_Left(left); });
}

HRESULT CFilterGraph::put_Width(LONG width)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_Width(width); });
}

HRESULT CFilterGraph::get_Width(LONG* width)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_Width(width); });
}

HRESULT CFilterGraph::put_Top(LONG top)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_Top(top); });
}

HRESULT CFilterGraph::get_Top(LONG* top)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_Top(top); });
}

HRESULT CFilterGraph::put_Height(LONG height)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_Height(height); });
}

HRESULT CFilterGraph::get_Height(LONG* height)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_Height(height); });
}

// OAHWND is an integer wide enough for a window handle. The graph records no owner of its own, so
// get_Owner reports what the renderer holds.
HRESULT CFilterGraph::put_Owner(OAHWND owner)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_Owner(owner); });
}

HRESULT CFilterGraph::get_Owner(OAHWND* owner)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_Owner(owner); });
}

// The drain is the window that is to receive the mouse and keyboard messages of the video window;
// like the owner, it is known to the renderer alone.
HRESULT CFilterGraph::put_MessageDrain(OAHWND drain)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_MessageDrain(drain); });
}

HRESULT CFilterGraph::get_MessageDrain(OAHWND* drain)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_MessageDrain(drain); });
}

HRESULT CFilterGraph::get_BorderColor(LONG* color)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_BorderColor(color); });
}

HRESULT CFilterGraph::put_BorderColor(LONG color)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_BorderColor(color); });
}

// Reports on the first matching renderer only. In a graph with two video windows, the second one
// is not asked.
HRESULT CFilterGraph::get_FullScreenMode(LONG* fullScreen)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->get_FullScreenMode(fullScreen); });
}

HRESULT CFilterGraph::put_FullScreenMode(LONG fullScreen)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->put_FullScreenMode(fullScreen); });
}

HRESULT CFilterGraph::SetWindowForeground(LONG focus)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->SetWindowForeground(focus); });
}

// The message parameters are LONG_PTR, so handles and pointers inside them keep their full width
// in a 64-bit process. One renderer alone hears the message.
HRESULT CFilterGraph::NotifyOwnerMessage(OAHWND window, LONG message, LONG_PTR wParam, LONG_PTR lParam)
{
    return ForwardToRenderer<IVideoWindow>(
        [&](IVideoWindow* face) { return face->NotifyOwnerMessage(window, message, wParam, lParam); });
}

// The last two values are sizes, not edges: left 10 with width 320 puts the right edge at 330.
HRESULT CFilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height)
{
    return ForwardToRenderer<IVideoWindow>(
        [&](IVideoWindow* face) { return face->SetWindowPosition(left, top, width, height); });
}

HRESULT CFilterGraph::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    return ForwardToRenderer<IVideoWindow>(
        [&](IVideoWindow* face) { return face->GetWindowPosition(left, top, width, height); });
}

HRESULT CFilterGraph::GetMinIdealImageSize(LONG* width, LONG* height)
{
    return ForwardToRenderer<IVideoWindow>(
        [&](IVideoWindow* face) { return face->GetMinIdealImageSize(width, height); });
}

HRESULT CFilterGraph::GetMaxIdealImageSize(LONG* width, LONG* height)
{
    return ForwardToRenderer<IVideoWindow>(
        [&](IVideoWindow* face) { return face->GetMaxIdealImageSize(width, height); });
}

// Differs from GetWindowPosition when the window is minimised or maximised: this is the place it
// returns to, not the one it has now.
HRESULT CFilterGraph::GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    return ForwardToRenderer<IVideoWindow>(
        [&](IVideoWindow* face) { return face->GetRestorePosition(left, top, width, height); });
}

HRESULT CFilterGraph::HideCursor(LONG hide)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->HideCursor(hide); });
}

// The answer is in *hidden, and the HRESULT only tells whether the question could be asked.
// IsUsingDefaultSource works the other way round.
HRESULT CFilterGraph::IsCursorHidden(LONG* hidden)
{
    return ForwardToRenderer<IVideoWindow>([&](IVideoWindow* face) { return face->IsCursorHidden(hidden); });
}

// From here on the search is for IBasicVideo, separately from IVideoWindow, so the two may be
// answered by different renderers. REFTIME is a floating-point number of seconds: 25 frames a
// second gives 0.04, where a REFERENCE_TIME would hold 400000.
HRESULT CFilterGraph::get_AvgTimePerFrame(REFTIME* time)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_AvgTimePerFrame(time); });
}

HRESULT CFilterGraph::get_BitRate(LONG* bitRate)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_BitRate(bitRate); });
}

HRESULT CFilterGraph::get_BitErrorRate(LONG* errorRate)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_BitErrorRate(errorRate); });
}

HRESULT CFilterGraph::get_VideoWidth(LONG* width)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_VideoWidth(width); });
}

HRESULT CFilterGraph::get_VideoHeight(LONG* height)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_VideoHeight(height); });
}

// The source rectangle selects the part of the video to show, in video pixels. Setting it edge by
// edge passes through intermediate rectangles: going from left 0, width 320 to left 160, width 160
// by setting left first makes the right edge 480 for a moment. SetSourcePosition avoids that step.
HRESULT CFilterGraph::put_SourceLeft(LONG left)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->put_SourceLeft(left); });
}

HRESULT CFilterGraph::get_SourceLeft(LONG* left)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_SourceLeft(left); });
}

HRESULT CFilterGraph::put_SourceWidth(LONG width)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->put_SourceWidth(width); });
}

HRESULT CFilterGraph::get_SourceWidth(LONG* width)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_SourceWidth(width); });
}

HRESULT CFilterGraph::put_SourceTop(LONG top)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->put_SourceTop(top); });
}

HRESULT CFilterGraph::get_SourceTop(LONG* top)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_SourceTop(top); });
}

HRESULT CFilterGraph::put_SourceHeight(LONG height)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->put_SourceHeight(height); });
}

HRESULT CFilterGraph::get_SourceHeight(LONG* height)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_SourceHeight(height); });
}

// The destination rectangle says where in the window the picture is drawn, so unlike the source
// rectangle it is not measured in video pixels. If its size differs from the source's, the picture
// is stretched.
HRESULT CFilterGraph::put_DestinationLeft(LONG left)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->put_DestinationLeft(left); });
}

HRESULT CFilterGraph::get_DestinationLeft(LONG* left)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_DestinationLeft(left); });
}

HRESULT CFilterGraph::put_DestinationWidth(LONG width)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->put_DestinationWidth(width); });
}

HRESULT CFilterGraph::get_DestinationWidth(LONG* width)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_DestinationWidth(width); });
}

HRESULT CFilterGraph::put_DestinationTop(LONG top)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->put_DestinationTop(top); });
}

HRESULT CFilterGraph::get_DestinationTop(LONG* top)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_DestinationTop(top); });
}

HRESULT CFilterGraph::put_DestinationHeight(LONG height)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->put_DestinationHeight(height); });
}

HRESULT CFilterGraph::get_DestinationHeight(LONG* height)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->get_DestinationHeight(height); });
}

// Passes the complete rectangle in one call, so the renderer can judge the new position and size
// together.
HRESULT CFilterGraph::SetSourcePosition(LONG left, LONG top, LONG width, LONG height)
{
    return ForwardToRenderer<IBasicVideo>(
        [&](IBasicVideo* face) { return face->SetSourcePosition(left, top, width, height); });
}

HRESULT CFilterGraph::GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    return ForwardToRenderer<IBasicVideo>(
        [&](IBasicVideo* face) { return face->GetSourcePosition(left, top, width, height); });
}

// No rectangle is worked out here; the renderer supplies its own default.
HRESULT CFilterGraph::SetDefaultSourcePosition()
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->SetDefaultSourcePosition(); });
}

HRESULT CFilterGraph::SetDestinationPosition(LONG left, LONG top, LONG width, LONG height)
{
    return ForwardToRenderer<IBasicVideo>(
        [&](IBasicVideo* face) { return face->SetDestinationPosition(left, top, width, height); });
}

HRESULT CFilterGraph::GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    return ForwardToRenderer<IBasicVideo>(
        [&](IBasicVideo* face) { return face->GetDestinationPosition(left, top, width, height); });
}

HRESULT CFilterGraph::SetDefaultDestinationPosition()
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->SetDefaultDestinationPosition(); });
}

// Both values come from one renderer in one call, whereas get_VideoWidth and get_VideoHeight
// search separately and could see a changed filter list.
HRESULT CFilterGraph::GetVideoSize(LONG* width, LONG* height)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->GetVideoSize(width, height); });
}

// The number of entries delivered may be below count, so a caller relies on *retrieved. The
// palette buffer is typed as LONG, with one four-byte PALETTEENTRY in each.
HRESULT CFilterGraph::GetVideoPaletteEntries(LONG start, LONG count, LONG* retrieved, LONG* palette)
{
    return ForwardToRenderer<IBasicVideo>(
        [&](IBasicVideo* face) { return face->GetVideoPaletteEntries(start, count, retrieved, palette); });
}

// Normally used twice: a null image asks for the needed size in *bufferSize, and a second call
// with a buffer of that size fetches the picture. Each call searches for the renderer anew.
HRESULT CFilterGraph::GetCurrentImage(LONG* bufferSize, LONG* image)
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->GetCurrentImage(bufferSize, image); });
}

// The HRESULT is the answer: S_OK for yes, S_FALSE for no. Callers have to compare with S_OK,
// because SUCCEEDED is true for both.
HRESULT CFilterGraph::IsUsingDefaultSource()
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->IsUsingDefaultSource(); });
}

HRESULT CFilterGraph::IsUsingDefaultDestination()
{
    return ForwardToRenderer<IBasicVideo>([&](IBasicVideo* face) { return face->IsUsingDefaultDestination(); });
}

// Asks for IBasicVideo2, so a renderer that has only IBasicVideo is passed over. This call can
// fail with E_NOINTERFACE while the other video calls succeed.
HRESULT CFilterGraph::GetPreferredAspectRatio(LONG* x, LONG* y)
{
    return ForwardToRenderer<IBasicVideo2>([&](IBasicVideo2* face) { return face->GetPreferredAspectRatio(x, y); });
}

// Volume is in hundredths of a decibel, from -10000 for silence to 0 for full, so -600 is 6 dB
// down. The range is not checked here, and a second sound renderer keeps its own level.
HRESULT CFilterGraph::put_Volume(LONG volume)
{
    return ForwardToRenderer<IBasicAudio>([&](IBasicAudio* face) { return face->put_Volume(volume); });
}

HRESULT CFilterGraph::get_Volume(LONG* volume)
{
    return ForwardToRenderer<IBasicAudio>([&](IBasicAudio* face) { return face->get_Volume(volume); });
}

// Balance runs from -10000 (left only) to 10000 (right only), with 0 in the middle.
HRESULT CFilterGraph::put_Balance(LONG balance)
{
    return ForwardToRenderer<IBasicAudio>([&](IBasicAudio* face) { return face->put_Balance(balance); });
}

HRESULT CFilterGraph::get_Balance(LONG* balance)
{
    return ForwardToRenderer<IBasicAudio>([&](IBasicAudio* face) { return face->get_Balance(balance); });
}

// stepObject is handed on but plays no part in choosing the renderer. The graph's own state is not
// changed here either.
HRESULT CFilterGraph::Step(DWORD frames, IUnknown* stepObject)
{
    return ForwardToRenderer<IVideoFrameStep>([&](IVideoFrameStep* face) { return face->Step(frames, stepObject); });
}

HRESULT CFilterGraph::CanStep(LONG multiple, IUnknown* stepObject)
{
    return ForwardToRenderer<IVideoFrameStep>(
        [&](IVideoFrameStep* face) { return face->CanStep(multiple, stepObject); });
}

// Searches again instead of remembering who received Step, so it reaches the same renderer only
// while the first match in the graph stays the same.
HRESULT CFilterGraph::CancelStep()
{
    return ForwardToRenderer<IVideoFrameStep>([&](IVideoFrameStep* face) { return face->CancelStep(); });
}
