// The chrome page's switches that input depends on: the chrome shown with the mouse,
// the transporter switched on or off, and the overscan guide lines with their stored
// positions, and the double click on the chrome.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "platform/window/Messages.h"
#include "platform/window/ScreenTypes.h"

#include <algorithm>

namespace {

constexpr LONG kOverscanLineLimit = 80;

enum OverscanLine { kLeftLine, kRightLine, kTopLine, kBottomLine };

HRESULT ReadLine(const LONG* lines, OverscanLine line, LONG* position)
{
    if (!position)
        return E_POINTER;
    *position = lines[line];
    return S_OK;
}

} // namespace

void OsdEngine::ShowChrome(bool shown)
{
    if (shown == chromeShown_)
        return;
    chromeShown_ = shown;
    if (!chromePage_)
        return;
    if (shown)
        ShowTransporter(transporterHidden_ ? VARIANT_FALSE : VARIANT_TRUE);
    ShowPageControl(chromePage_, L"transporter", shown && !transporterHidden_);
    ShowPageControl(chromePage_, L"windowtitle", shown);
    ShowPageControl(chromePage_, L"resizer", shown && !maximized_);
    if (!shown) {
        if (Page* page = CurrentPage()) {
            PageHold hold(*page);
            ScriptContextScope context(*this, page->Entry());
            page->RestoreFocus();
        }
    }
}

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
    if (!chromePage_)
        return S_OK;
    ShowPageControl(chromePage_, L"overscan", f != VARIANT_FALSE);
    for (const wchar_t* id : {L"leftlineref", L"rightlineref", L"toplineref", L"bottomlineref"})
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
    const LONG pixelX = static_cast<LONG>(x * rasterWidth_);
    const LONG pixelY = static_cast<LONG>(y * rasterHeight_);
    if (InsideChromeControl(L"windowtitledrag", pixelX, pixelY)) {
        // The host window owns the window commands: its default one maximizes or restores.
        if (frame_)
            PostMessageW(frame_->GetHostWindow(), WM_SYSCOMMAND, SC_DEFAULT, -1);
    } else if (InsideChromeControl(L"grip", pixelX, pixelY)) {
        ShowTransporter(VARIANT_FALSE);
    }
}
