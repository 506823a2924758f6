#pragma once
// The host's two interfaces to a page element (a layout group of the main program or a
// control of a plug-in): IControlElement for its life cycle, drawing, cloning and
// property loading, IControlInput for focus, commands, keys and the pointer. Both sides
// call them by slot: the operations are declared in slot order after IUnknown's three.
#include "idl/LumaroUIControls.h"
#include "platform/com/Unknown.h"

struct IControlSite;
struct IXMLDOMElement;
// Turns skin resource names into paths: one for the folder or URL of the file being
// read, one for the default theme (declared with the skin attribute tables).
struct ResourceResolver;

struct IControlElement : IUnknown {
    static constexpr GUID Iid = MakeGuid("27798C2F-F8CB-4A99-91C6-9856566F2CBA");

    // Keeps the site (with a reference); the element reaches the host only through it.
    virtual HRESULT SetSite(IControlSite* site) = 0;
    // Drops the effects' targets and the site.
    virtual HRESULT Detach() = 0;
    // Resolves the element's resources once its skin values are loaded.
    virtual HRESULT Attach() = 0;
    // Drops cached drawing objects; they are made again at the next draw.
    virtual HRESULT ReleaseResources() = 0;
    // Resets transient state before a page is shown.
    virtual HRESULT ResetState() = 0;
    // The site with a reference; nothing for a null out pointer.
    virtual HRESULT GetSite(IControlSite** site) = 0;
    virtual HRESULT Clone(IControlElement** clone) = 0;
    // Loads the element's skin attributes from the element through its site.
    virtual HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA,
                                   ResourceResolver* resolverB) = 0;
    virtual HRESULT Draw() = 0;
    // The second drawing pass, for what lies over neighbouring content.
    virtual HRESULT DrawOverlay() = 0;
    // Advances time; sets *refresh when the element must be drawn again.
    virtual HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) = 0;
    virtual HRESULT RunAction() = 0;
    // The element's layout changed: fit again to the site's rectangle.
    virtual HRESULT OnLayoutChanged() = 0;
    // The interface language changed: take up the new texts.
    virtual HRESULT OnLanguageChanged() = 0;
};

// Drop flags: the kinds of data a drag offers, which the elements under it narrow.
inline constexpr DWORD kDropPicture = 1; // a picture file
inline constexpr DWORD kDropAudio = 2; // an audio file
inline constexpr DWORD kDropVideo = 4; // a video file
inline constexpr DWORD kDropBitmap = 8; // a picture itself (a DIB)
inline constexpr DWORD kDropText = 16; // text

// Answers S_OK when the input was handled and S_FALSE when not, so that the host passes
// it on or lets the focus leave; a hidden or disabled element answers S_FALSE.
struct IControlInput : IUnknown {
    static constexpr GUID Iid = MakeGuid("13C3BBC2-7A84-4787-82C9-F55D973B27D3");

    // Writes the element's rectangle; S_OK only while it can take the focus.
    virtual HRESULT GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height) = 0;
    // Takes the focus coming from a direction: 0 at the point (x, y), the MoveDir values
    // 1 to 4, 5 from the first element (Tab), 6 from the last (Shift+Tab).
    virtual HRESULT Activate(LONG direction, LONG x, LONG y) = 0;
    virtual HRESULT GetCenter(LONG* x, LONG* y) = 0;
    virtual HRESULT Deactivate() = 0;
    // S_FALSE when the move leaves the element.
    virtual HRESULT Move(MoveDir direction) = 0;
    virtual HRESULT OnCommand(LONG vmsg) = 0;
    virtual HRESULT OnKey(LONG key) = 0;
    // Kind 0 selects by command; kind 1 follows a pointer release the element accepted,
    // with the button as the first value.
    virtual HRESULT Select(LONG kind, LONG firstValue, LONG secondValue) = 0;
    // Offered a pointer move that PointerMove left unhandled.
    virtual HRESULT PointerMoveOverlay(LONG x, LONG y) = 0;
    virtual HRESULT PointerMove(LONG x, LONG y) = 0;
    virtual HRESULT PointerDown(LONG x, LONG y) = 0;
    virtual HRESULT PointerUp(LONG x, LONG y) = 0;
    // The mouse wheel.
    virtual HRESULT OnInput(LONG wheelDelta) = 0;
    // A drag at (x, y) offering the kinds of data in *types (drop flags). An element that
    // takes it narrows *types to the kinds it takes, names itself as the target and
    // answers S_OK.
    virtual HRESULT DragOver(LONG x, LONG y, DWORD* types, IControlInput** target) = 0;
    // The drop of those kinds on the focused element, narrowed and answered as DragOver.
    virtual HRESULT Drop(DWORD* types, IControlInput** target) = 0;
};
