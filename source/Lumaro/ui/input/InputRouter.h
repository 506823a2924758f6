#pragma once
// The engine's input: commands, keys, the pointer, the wheel and drops, offered to the
// chrome page first and then to the page in front through the page input gate; the
// input held during a page exchange and its replay; the chrome's drags, its window
// state, the transporter's placement and the overscan guide lines.
//
// It lives on the interface thread. The pages, the dialog state and the waits it asks
// are the engine's; a page it calls into runs with that page's script context.
#include "Lumaro/ui/input/HeldInput.h"
#include "idl/ControlInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/shell/DataObject.h"

#include <functional>

class OsdEngine;
class Page;
struct IStream;

class InputRouter {
public:
    explicit InputRouter(OsdEngine& engine) : engine_(engine) {}
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    // Input dispatch: the chrome page first, then the page in front (InputRouter*.cpp).
    // A command (a vmsg); handled is 1 or 0, changeCode 0 when unhandled, else 1 (redraw)
    // or, when the OSD was shown or hidden meanwhile, 2 or 3 (1 with animation disabled).
    HRESULT OnCommand(LONG vmsg, LONG* handled, LONG* changeCode);
    // A virtual-key code; digit keys reach the chrome page first as vmsg0 to vmsg9.
    HRESULT OnKey(LONG key, LONG* handled);
    // Positions are fractions (0 to 1) of the frame's client area; each answers 0 when
    // handled, 1 when not.
    LONG OnPointerMove(float x, float y);
    LONG OnPointerDown(float x, float y, bool right);
    LONG OnPointerUp(float x, float y, bool right);
    void OnMouseWheel(LONG delta);
    // VARIANT_TRUE when a command, key or button press arrived since the last call; the
    // input flag is cleared.
    HRESULT ResetOSDTimer(VARIANT_BOOL* pf);

    // The current page's element under a drag at a position given as fractions, offered
    // the kinds of data in *flags (the frame's drop flags), which the element narrows to
    // those it takes; none while the page input gate is closed or the stack is empty.
    HRESULT DropTargetAt(float x, float y, DWORD* flags, IControlInput** element);
    // The text of the kept drop; E_FAIL without one or without text. A new BSTR.
    HRESULT GetDroppedText(BSTR* text);
    // Keeps the data of the last drop (null forgets it).
    void SetDroppedData(IDataObject* data);
    // The kept drop's data, or null.
    IDataObject* DroppedData() const { return droppedData_.Get(); }
    // A drop on the interface: refused (no target, the data let go) while the page input
    // gate is closed or no page is in front; otherwise a well-formed dropped picture (a
    // DIB) is kept as the dropped bitmap while the page's focused element takes the drop
    // and becomes the target, and the picture and the data are let go afterwards. flags
    // are the kinds of data the drag offers, as DropTargetAt left them.
    HRESULT AcceptDrop(IDataObject* data, DWORD flags, IControlInput** target);
    // Keeps the DIB as a bitmap file in memory, replacing the kept one; null or a DIB
    // whose header, palette or pixels do not fit its size keep nothing (E_INVALIDARG for
    // the malformed one).
    HRESULT SetDroppedBitmap(const BYTE* bitmap, LONG size);
    // The kept bitmap file, or null.
    IStream* DroppedBitmap() const { return droppedBitmap_.Get(); }
    // Stores the dropped picture (the bitmap, else the first dropped file) as the cover
    // art of a library item (InputRouterDroppedCoverArt.cpp); S_OK with nothing done for
    // an item that takes none, else the writer's result.
    HRESULT SetDroppedCoverArt(IDispatch* pItem);

    // True while the current page may take input: the OSD shown, no page exchange, no
    // dialog or notification, no cancellable wait and no wait in a script call.
    bool PageInputOpen() const;
    // True while input for the page in front is held for the page that a running exchange
    // brings (a page loading on the worker, or the transitions playing), and until what is
    // held has been handed on, so that nothing overtakes it.
    bool HoldsPageInput() const;
    // Hands the held input to the page in front once no exchange runs (from the tick);
    // dropped when a dialog or a hidden OSD closes the gate meanwhile.
    void ReplayHeldInput(LONG* code);
    // Forgets what was typed ahead (the page it was held for goes).
    void ClearHeldInput() { heldInput_.Clear(); }
    // The page in front's key handling; true when it took the key.
    bool PageKey(LONG key);
    // The page exchange closes the page input gate until it is over.
    bool InputBlocked() const { return inputBlocked_; }
    void SetInputBlocked(bool blocked) { inputBlocked_ = blocked; }
    // The visible "dialogcontent" or "notificationcontent" group of the chrome page while
    // a dialog or notification is up, else null.
    ComPtr<IControlInput> GetModalContentGroup();
    // The pointer capture of the page in front that took a press.
    bool PointerCaptured() const { return pointerCaptured_; }
    void SetPointerCaptured(bool captured) { pointerCaptured_ = captured; }

    // The window chrome's placement (InputRouterChrome.cpp). The frame shows the chrome
    // while the mouse moves and hides it when the pointer leaves; hiding gives the page in
    // front its focus back.
    void ShowChrome(bool shown);
    bool ChromeShown() const { return chromeShown_; }
    // The next pointer movement shows the chrome again (a new theme's chrome), without
    // touching its controls now.
    void ResetChromeShown() { chromeShown_ = false; }
    // The chrome drag in progress: 0 none, 1 the window, 2 the transporter, 3 to 6 the
    // left, right, top and bottom overscan line.
    LONG ChromeDragMode() const { return dragMode_; }
    // A double click of the left button at a point given as fractions of the screen: the
    // chrome's title bar asks the host window for its default command (maximize or
    // restore), its grip switches the transporter off; nothing while the chrome is hidden.
    void OnChromeDoubleClick(float x, float y);
    // The frame reports the window maximized or restored: the chrome shows "restore" or
    // "maximize", and the resize grip only in a restored window.
    void SetMaximized(bool maximized);
    // True while the viewport is full-screen.
    bool FullScreenDisplay() const { return maximized_; }
    // The chrome's controls are placed again for the window state: the stored state is
    // turned over so that setting it back counts as a change.
    void PlaceWindowControls();

    // The transporter's saved position (x, y; (0, 0) for none) and snap bits, and whether
    // it is switched off, as the engine starts with them.
    void SetTransporterState(const LONG (&placement)[3], bool hidden);
    // Places the transporter at (x, y), or moved by them when relative. Snapping puts it
    // at the edges its snap bits name; it is then kept inside the raster below
    // "windowtitle", the snap bits record the edges it touches (1 right, 2 left, 4 top
    // limit, 8 bottom), and (x, y) is kept as its saved position. dx and dy receive how
    // far the place differs from the one asked for. Nothing without a "transporter" or
    // while the raster size is unknown.
    void MoveTransporter(bool snap, bool relative, LONG x, LONG y, LONG* dx = nullptr, LONG* dy = nullptr);
    // Places the transporter again after a raster change: at its saved position with
    // snapping, or snapped where it is without one.
    void UpdateTransporterLayout();
    // The transporter's saved position (x, y; (0, 0) for none) and its snap bits.
    const LONG* TransporterPlacement() const { return transporterPlacement_; }
    bool TransporterHidden() const { return transporterHidden_; }
    HRESULT IsTransporterOn(VARIANT_BOOL* pf);
    HRESULT ShowTransporter(VARIANT_BOOL f);

    // The overscan guide lines: positions in raster pixels, each kept within 0 to 80.
    HRESULT ShowOverscanLines(VARIANT_BOOL f, VARIANT_BOOL fShowRef);
    HRESULT SetOverscanLinePos(LONG left, LONG right, LONG top, LONG bottom);
    HRESULT GetOverscanLinePosLeft(LONG* pl);
    HRESULT GetOverscanLinePosRight(LONG* pl);
    HRESULT GetOverscanLinePosTop(LONG* pl);
    HRESULT GetOverscanLinePosBottom(LONG* pl);
    // Puts the four overscan lines at their positions from the raster edges, and the
    // reference lines at the stored interface overscan positions.
    void UpdateOverscanLines();

private:
    // Runs a call into a page with its entry (the chrome context for the chrome page) as
    // the script context and a page reference held; group is the page's root group when
    // null. S_FALSE when there is no group to call.
    HRESULT CallPageInput(Page* page, IControlInput* group, const std::function<HRESULT(IControlInput&)>& call);
    // The chrome page asked in its context, or the page in front in its own.
    HRESULT ChromeCommand(LONG vmsg, bool* handled);
    HRESULT PageCommand(LONG vmsg, bool* handled);
    // The focus moves and selections the chrome page's root group takes while a dialog is
    // up or the OSD is hidden; false for other commands.
    bool ChromeDefaultCommand(LONG vmsg);
    // The page in front gives up its focus (the pointer went to the chrome).
    void CurrentPageSavesFocus();
    // True when the raster point lies in the visible chrome control of that id.
    bool InsideChromeControl(const wchar_t* id, LONG x, LONG y);
    // Starts the drag of a left press inside a shown overscan line, or the shown title's
    // drag area or transporter grip; false when the press starts none.
    bool StartChromeDrag(float x, float y, LONG pixelX, LONG pixelY);
    void DragChrome(float x, float y, LONG pixelX, LONG pixelY);
    // The raster pixel of a point given as fractions of the client area.
    void RasterPixel(float x, float y, LONG* pixelX, LONG* pixelY);

    OsdEngine& engine_;
    bool inputBlocked_ = false;
    HeldInput heldInput_;
    bool replayingInput_ = false;
    bool pointerCaptured_ = false;
    bool maximized_ = false;
    // The saved position (x, y) and the snap bits.
    LONG transporterPlacement_[3] = {};
    bool transporterHidden_ = false;
    ComPtr<IDataObject> droppedData_;
    ComPtr<IStream> droppedBitmap_;
    bool inputArrived_ = false;
    LONG dragMode_ = 0;
    float dragFractionX_ = 0;
    float dragFractionY_ = 0;
    // The pointer's raster position that a transporter drag follows.
    LONG dragPixelX_ = 0;
    LONG dragPixelY_ = 0;
    bool chromeShown_ = false;
    bool overscanShown_ = false;
    // Left, right, top and bottom.
    LONG overscanLines_[4] = {};
};
