#pragma once
// The drag-and-drop side of the full-screen frame's window: what a drag offers becomes
// the drop flags below, the current engine decides whether the element under the
// pointer takes it, and a drop hands the data and the flags to the engine. The frame's
// IDropTarget calls these four with its own arguments; every one answers S_OK.
#include "idl/ControlInterfaces.h"
#include "platform/shell/DataObject.h"
#include "platform/window/WindowTypes.h"

// What the drop target needs of the frame. The frame reads its current engine under
// its lock and calls it after releasing the lock.
class FrameDropHost {
public:
    virtual void StopDemo() = 0;
    // The current engine's element under the drag at x, y (fractions of the client
    // width and height); the engine may clear the flags (no element, no engine).
    virtual void DropTargetAt(float x, float y, DWORD* flags) = 0;
    // The current engine's AcceptDrop of the data, with the flags left by DropTargetAt.
    virtual void AcceptDrop(IDataObject* data, DWORD flags) = 0;

protected:
    ~FrameDropHost() = default;
};

// The flags of the data: files by their extension (a picture by ".jpg", ".gif" or
// ".bmp" or by the media file-type table, audio and video by the table), a bitmap
// (CF_DIB), text (CF_UNICODETEXT, CF_TEXT or the desktop's UTF-8 text).
DWORD DropFlagsOf(IDataObject* data);

class FrameDropTarget {
public:
    // frameWindow gives the client area that points are measured against.
    FrameDropTarget(HWND frameWindow, FrameDropHost& host) : frameWindow_(frameWindow), host_(host) {}

    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect);
    // Stops the demo and asks the engine at the point; the effect keeps only
    // DROPEFFECT_COPY of what was offered while flags remain, else DROPEFFECT_NONE.
    HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect);
    HRESULT DragLeave();
    // Stops the demo and hands the data and the flags to the engine; the effect as in
    // DragOver; the flags are cleared.
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect);

    DWORD Flags() const { return flags_; }

private:
    HWND frameWindow_;
    FrameDropHost& host_;
    DWORD flags_ = 0;
};
