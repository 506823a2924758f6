#pragma once
// The Video Renderer of display method 0 ("Video Renderer"): it takes the Overlay
// Mixer's RGB32 frames and keeps the newest as a bottom-up picture, which
// IBasicVideo::GetCurrentImage hands out as a packed DIB (the bitmap header, no
// palette, 32-bit pixels).
//
// IVideoWindow keeps and answers what it is told (position, owner, styles, caption,
// message drain, visibility); there is no window of its own, the frame shows the
// picture. IBasicVideo2's source and destination rectangles default to the whole
// picture; the preferred aspect ratio is the format's picture aspect when it has one,
// else the picture's width to height. Paused, it steps frames (IVideoFrameStep).
#include "platform/dshow/core/BaseRenderer.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <vector>

class VideoRenderer : public WithInterfaces<CBaseVideoRenderer, IVideoWindow, IBasicVideo2> {
public:
    static constexpr CLSID Clsid = MakeGuid("70E102B0-5556-11CE-97C0-00AA0055595A");

    VideoRenderer();

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // IVideoWindow
    HRESULT put_Caption(BSTR caption) override;
    HRESULT get_Caption(BSTR* caption) override;
    HRESULT put_WindowStyle(LONG style) override { return Put(&WindowState::style, style); }
    HRESULT get_WindowStyle(LONG* style) override { return Get(&WindowState::style, style); }
    HRESULT put_WindowStyleEx(LONG style) override { return Put(&WindowState::styleEx, style); }
    HRESULT get_WindowStyleEx(LONG* style) override { return Get(&WindowState::styleEx, style); }
    HRESULT put_AutoShow(LONG autoShow) override { return Put(&WindowState::autoShow, autoShow); }
    HRESULT get_AutoShow(LONG* autoShow) override { return Get(&WindowState::autoShow, autoShow); }
    HRESULT put_WindowState(LONG state) override { return Put(&WindowState::showState, state); }
    HRESULT get_WindowState(LONG* state) override { return Get(&WindowState::showState, state); }
    HRESULT put_BackgroundPalette(LONG palette) override { return Put(&WindowState::backgroundPalette, palette); }
    HRESULT get_BackgroundPalette(LONG* palette) override { return Get(&WindowState::backgroundPalette, palette); }
    HRESULT put_Visible(LONG visible) override { return Put(&WindowState::visible, visible); }
    HRESULT get_Visible(LONG* visible) override { return Get(&WindowState::visible, visible); }
    HRESULT put_Left(LONG left) override;
    HRESULT get_Left(LONG* left) override;
    HRESULT put_Width(LONG width) override;
    HRESULT get_Width(LONG* width) override;
    HRESULT put_Top(LONG top) override;
    HRESULT get_Top(LONG* top) override;
    HRESULT put_Height(LONG height) override;
    HRESULT get_Height(LONG* height) override;
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT get_Owner(OAHWND* owner) override;
    HRESULT put_MessageDrain(OAHWND drain) override;
    HRESULT get_MessageDrain(OAHWND* drain) override;
    HRESULT get_BorderColor(LONG* color) override { return Get(&WindowState::borderColour, color); }
    HRESULT put_BorderColor(LONG color) override { return Put(&WindowState::borderColour, color); }
    HRESULT get_FullScreenMode(LONG* fullScreen) override;
    HRESULT put_FullScreenMode(LONG fullScreen) override;
    HRESULT SetWindowForeground(LONG focus) override;
    HRESULT NotifyOwnerMessage(OAHWND window, LONG message, LONG_PTR wParam, LONG_PTR lParam) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT GetMinIdealImageSize(LONG* width, LONG* height) override;
    HRESULT GetMaxIdealImageSize(LONG* width, LONG* height) override;
    HRESULT GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT HideCursor(LONG hide) override { return Put(&WindowState::cursorHidden, hide); }
    HRESULT IsCursorHidden(LONG* hidden) override { return Get(&WindowState::cursorHidden, hidden); }

    // IBasicVideo
    HRESULT get_AvgTimePerFrame(REFTIME* time) override;
    HRESULT get_BitRate(LONG* bitRate) override;
    HRESULT get_BitErrorRate(LONG* errorRate) override;
    HRESULT get_VideoWidth(LONG* width) override;
    HRESULT get_VideoHeight(LONG* height) override;
    HRESULT put_SourceLeft(LONG left) override { return PutEdge(&RECT::left, false, left); }
    HRESULT get_SourceLeft(LONG* left) override { return ReadValue(false, Left, left); }
    HRESULT put_SourceWidth(LONG width) override { return PutExtent(false, true, width); }
    HRESULT get_SourceWidth(LONG* width) override { return ReadValue(false, Width, width); }
    HRESULT put_SourceTop(LONG top) override { return PutEdge(&RECT::top, false, top); }
    HRESULT get_SourceTop(LONG* top) override { return ReadValue(false, Top, top); }
    HRESULT put_SourceHeight(LONG height) override { return PutExtent(false, false, height); }
    HRESULT get_SourceHeight(LONG* height) override { return ReadValue(false, Height, height); }
    HRESULT put_DestinationLeft(LONG left) override { return PutEdge(&RECT::left, true, left); }
    HRESULT get_DestinationLeft(LONG* left) override { return ReadValue(true, Left, left); }
    HRESULT put_DestinationWidth(LONG width) override { return PutExtent(true, true, width); }
    HRESULT get_DestinationWidth(LONG* width) override { return ReadValue(true, Width, width); }
    HRESULT put_DestinationTop(LONG top) override { return PutEdge(&RECT::top, true, top); }
    HRESULT get_DestinationTop(LONG* top) override { return ReadValue(true, Top, top); }
    HRESULT put_DestinationHeight(LONG height) override { return PutExtent(true, false, height); }
    HRESULT get_DestinationHeight(LONG* height) override { return ReadValue(true, Height, height); }
    HRESULT SetSourcePosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT SetDefaultSourcePosition() override;
    HRESULT SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT SetDefaultDestinationPosition() override;
    HRESULT GetVideoSize(LONG* width, LONG* height) override;
    HRESULT GetVideoPaletteEntries(LONG start, LONG count, LONG* retrieved, LONG* palette) override;
    // With a null image, *bufferSize becomes the DIB's size; else the DIB is copied when
    // it fits (E_OUTOFMEMORY otherwise). E_UNEXPECTED before the first frame.
    HRESULT GetCurrentImage(LONG* bufferSize, LONG* image) override;
    HRESULT IsUsingDefaultSource() override;
    HRESULT IsUsingDefaultDestination() override;
    // IBasicVideo2
    HRESULT GetPreferredAspectRatio(LONG* x, LONG* y) override;

private:
    struct WindowState {
        LONG style = 0;
        LONG styleEx = 0;
        LONG autoShow = OATRUE;
        LONG showState = 1;
        LONG backgroundPalette = OAFALSE;
        LONG visible = OATRUE;
        LONG borderColour = 0;
        LONG cursorHidden = OAFALSE;
        RECT position{};
        OAHWND owner = 0;
        OAHWND drain = 0;
    };

    HRESULT Put(LONG WindowState::*field, LONG value);
    HRESULT Get(LONG WindowState::*field, LONG* value);
    HRESULT PutEdge(LONG RECT::*edge, bool destination, LONG value);
    HRESULT PutExtent(bool destination, bool horizontal, LONG value);
    // One rectangle's values into the out pointers; E_POINTER for any null.
    static HRESULT ReadRect(const RECT& rect, LONG* left, LONG* top, LONG* width, LONG* height);
    HRESULT ReadRect(bool destination, LONG* left, LONG* top, LONG* width, LONG* height);
    enum Extent { Left, Top, Width, Height };
    // One value of the source or destination rectangle.
    HRESULT ReadValue(bool destination, Extent which, LONG* value);
    RECT DefaultRect() const;
    // VFW_E_NOT_CONNECTED while the pin has no type.
    HRESULT CheckConnected() const;

    CriticalSection lock_;
    WindowState window_;
    std::wstring caption_;
    LONG videoWidth_ = 0;
    LONG videoHeight_ = 0;
    REFERENCE_TIME frameTime_ = 0;
    DWORD bitRate_ = 0;
    LONG aspectX_ = 0;
    LONG aspectY_ = 0;
    RECT source_{};
    RECT destination_{};
    bool defaultSource_ = true;
    bool defaultDestination_ = true;
    // The newest frame, bottom-up, pictureWidth_ x 4 bytes a row. A change of type keeps
    // it: it stays on the screen until a frame of the new type is rendered.
    std::vector<BYTE> picture_;
    LONG pictureWidth_ = 0;
    LONG pictureHeight_ = 0;
};
