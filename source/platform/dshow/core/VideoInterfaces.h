/*
 * Declares abstract COM interfaces and two Boolean constants; no method has a body here and no
 * state is kept. Each interface carries its own Iid, the key by which a caller asks an object for
 * it through QueryInterface. The methods are called by vtable slot, and the order of declaration
 * is the slot order, so adding, removing or moving one breaks callers built against the old order.
 * Results come back through pointer parameters, while the HRESULT tells success or failure.
 */
#pragma once
// What a video or audio renderer offers for its window, picture and sound, with their
// Windows identifiers and slot orders; the graph manager forwards each call to the
// first renderer that offers the interface.
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/dshow/core/GraphInterfaces.h"

// Automation booleans of these interfaces.
constexpr LONG OATRUE = -1;
// Compare automation flags with OAFALSE rather than with 1: a set flag is -1, so a test for 1
// misses it.
constexpr LONG OAFALSE = 0;

// The methods here follow the slots inherited from IDispatch, so a change to that base shifts each
// of them.
struct IVideoWindow : IDispatch {
    static constexpr GUID Iid = MakeGuid("56A868B4-0AD4-11CE-B03A-0020AF0BA770");
    // The caller keeps ownership of the string it passes in; by COM convention the one get_Caption
    // hands out is the caller's to free with SysFreeString.
    virtual HRESULT put_Caption(BSTR caption) = 0;
    virtual HRESULT get_Caption(BSTR* caption) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT get_WindowStyle(LONG* style) = 0;
    virtual HRESULT put_WindowStyleEx(LONG style) = 0;
    virtual HRESULT get_WindowStyleEx(LONG* style) = 0;
    // An automation flag: when it is set, the window shows itself once the graph pauses or runs,
    // with no call to put_Visible.
    virtual HRESULT put_AutoShow(LONG autoShow) = 0;
    virtual HRESULT get_AutoShow(LONG* autoShow) = 0;
    virtual HRESULT put_WindowState(LONG state) = 0;
    virtual HRESULT get_WindowState(LONG* state) = 0;
    virtual HRESULT put_BackgroundPalette(LONG palette) = 0;
    virtual HRESULT get_BackgroundPalette(LONG* palette) = 0;
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT get_Visible(LONG* visible) = 0;
    virtual HRESULT put_Left(LONG left) = 0;
    virtual HRESULT get_Left(LONG* left) = 0;
    // A width, not a right edge: a window with left 100 and width 640 ends at 740.
    virtual HRESULT put_Width(LONG width) = 0;
    virtual HRESULT get_Width(LONG* width) = 0;
    virtual HRESULT put_Top(LONG top) = 0;
    virtual HRESULT get_Top(LONG* top) = 0;
    virtual HRESULT put_Height(LONG height) = 0;
    virtual HRESULT get_Height(LONG* height) = 0;
    // The window handle travels as an integer, OAHWND, because automation has no handle type;
    // callers cast both ways.
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT get_Owner(OAHWND* owner) = 0;
    // The window that gets the video window's mouse and key messages; 0 for none.
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT get_MessageDrain(OAHWND* drain) = 0;
    // For the border colour and the full-screen mode the getter comes before the setter, the
    // reverse of the pairs above. This is slot order, so the pairs must not be rearranged to
    // match.
    virtual HRESULT get_BorderColor(LONG* color) = 0;
    virtual HRESULT put_BorderColor(LONG color) = 0;
    virtual HRESULT get_FullScreenMode(LONG* fullScreen) = 0;
    virtual HRESULT put_FullScreenMode(LONG fullScreen) = 0;
    virtual HRESULT SetWindowForeground(LONG focus) = 0;
    virtual HRESULT NotifyOwnerMessage(OAHWND window, LONG message, LONG_PTR wParam, LONG_PTR lParam) = 0;
    // Sets all four values in one call, where separate put calls would move and size the window
    // step by step.
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT GetMinIdealImageSize(LONG* width, LONG* height) = 0;
    virtual HRESULT GetMaxIdealImageSize(LONG* width, LONG* height) = 0;
    virtual HRESULT GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT HideCursor(LONG hide) = 0;
    virtual HRESULT IsCursorHidden(LONG* hidden) = 0;
};

struct IBasicVideo : IDispatch {
    static constexpr GUID Iid = MakeGuid("56A868B5-0AD4-11CE-B03A-0020AF0BA770");
    // REFTIME is a double in seconds, not REFERENCE_TIME's 100-ns count: 25 frames a second is
    // 0.04 here and 400000 there.
    virtual HRESULT get_AvgTimePerFrame(REFTIME* time) = 0;
    virtual HRESULT get_BitRate(LONG* bitRate) = 0;
    virtual HRESULT get_BitErrorRate(LONG* errorRate) = 0;
    virtual HRESULT get_VideoWidth(LONG* width) = 0;
    virtual HRESULT get_VideoHeight(LONG* height) = 0;
    // The source rectangle is measured in the video's own pixels and picks the part to show; the
    // destination rectangle further down is where that part lands in the window.
    virtual HRESULT put_SourceLeft(LONG left) = 0;
    virtual HRESULT get_SourceLeft(LONG* left) = 0;
    virtual HRESULT put_SourceWidth(LONG width) = 0;
    virtual HRESULT get_SourceWidth(LONG* width) = 0;
    virtual HRESULT put_SourceTop(LONG top) = 0;
    virtual HRESULT get_SourceTop(LONG* top) = 0;
    virtual HRESULT put_SourceHeight(LONG height) = 0;
    virtual HRESULT get_SourceHeight(LONG* height) = 0;
    virtual HRESULT put_DestinationLeft(LONG left) = 0;
    virtual HRESULT get_DestinationLeft(LONG* left) = 0;
    virtual HRESULT put_DestinationWidth(LONG width) = 0;
    virtual HRESULT get_DestinationWidth(LONG* width) = 0;
    virtual HRESULT put_DestinationTop(LONG top) = 0;
    virtual HRESULT get_DestinationTop(LONG* top) = 0;
    virtual HRESULT put_DestinationHeight(LONG height) = 0;
    virtual HRESULT get_DestinationHeight(LONG* height) = 0;
    virtual HRESULT SetSourcePosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT SetDefaultSourcePosition() = 0;
    virtual HRESULT SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT SetDefaultDestinationPosition() = 0;
    virtual HRESULT GetVideoSize(LONG* width, LONG* height) = 0;
    virtual HRESULT GetVideoPaletteEntries(LONG start, LONG count, LONG* retrieved, LONG* palette) = 0;
    // Called twice as a rule: a null image makes it write the needed byte count to bufferSize,
    // then a second call with a block of that size gets the picture.
    virtual HRESULT GetCurrentImage(LONG* bufferSize, LONG* image) = 0;
    // The answer is the HRESULT itself, S_OK for yes and S_FALSE for no. Both pass SUCCEEDED, so
    // compare with S_OK.
    virtual HRESULT IsUsingDefaultSource() = 0;
    virtual HRESULT IsUsingDefaultDestination() = 0;
};

struct IBasicVideo2 : IBasicVideo {
    static constexpr GUID Iid = MakeGuid("329BB360-F6EA-11D1-9038-00A0C9697298");
    using Base = IBasicVideo;
    // Takes the slot after the last one of IBasicVideo. The shape can differ from the pixel size:
    // a 720 by 576 picture may ask for 16 to 9.
    virtual HRESULT GetPreferredAspectRatio(LONG* x, LONG* y) = 0;
};

struct IBasicAudio : IDispatch {
    static constexpr GUID Iid = MakeGuid("56A868B3-0AD4-11CE-B03A-0020AF0BA770");
    // Hundredths of a decibel, -10000 (silence) to 0 (full volume).
    virtual HRESULT put_Volume(LONG volume) = 0;
    // The scale is logarithmic: -600 is 6 dB down, about half the amplitude, so a linear slider
    // position has to be converted first.
    virtual HRESULT get_Volume(LONG* volume) = 0;
    // -10000 (left only) to 10000 (right only).
    virtual HRESULT put_Balance(LONG balance) = 0;
    // The balance lowers one side rather than raising the other: 1000 leaves the right channel as
    // it is and takes 10 dB off the left.
    virtual HRESULT get_Balance(LONG* balance) = 0;
};

// DirectX Video Acceleration's surface records: passed along by pointer, never read
// here (there is no accelerator on this platform).
struct AMVAUncompBufferInfo;

// What a video decoder tells the renderer's accelerator about its surfaces.
struct IAMVideoAcceleratorNotify : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C5E2A4D-7B3D-4F18-A6C2-3E8D1B5F7A01");
    // The record is only forward declared in this header, so code that sees no more than this can
    // pass the pointer on but cannot read a field or take its size.
    virtual HRESULT GetUncompSurfacesInfo(const GUID* profile, AMVAUncompBufferInfo* info) = 0;
    virtual HRESULT SetUncompSurfacesInfo(DWORD actualSurfaces) = 0;
    virtual HRESULT GetCreateVideoAcceleratorData(const GUID* profile, DWORD* size, void** data) = 0;
};
