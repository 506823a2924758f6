#pragma once
// The drop targets of the process's windows: a window registers the object that takes
// what the user drops on it, and a drop is handed to the target of the window under the
// pointer or, when it has none, of its nearest ancestor that has one.
#include "platform/com/ComPtr.h"
#include "platform/shell/DataObject.h"
#include "platform/window/WindowTypes.h"

constexpr HRESULT DRAGDROP_E_NOTREGISTERED = MakeHResult(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = MakeHResult(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = MakeHResult(0x80040102);

// Keeps a reference to the target until RevokeDragDrop. E_INVALIDARG for a null target,
// DRAGDROP_E_INVALIDHWND when the window does not exist, DRAGDROP_E_ALREADYREGISTERED
// when it has a target.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
// Lets the window's target go; DRAGDROP_E_NOTREGISTERED when it has none.
HRESULT RevokeDragDrop(HWND window);
// The target of the window or of its nearest ancestor that has one; null when none has.
// A target is found only while its window exists.
ComPtr<IDropTarget> FindDropTarget(HWND window);
