#pragma once
// The full-screen frame: the one object that turns the pages into a picture, made
// once by the program's start as a child of the host window.
#include "idl/FullScreenFrameInterface.h"

class FullScreenFrame {
public:
    // The frame with one reference, its window a child of the host window. The frame
    // is not part of this build yet: E_NOTIMPL, and *frame is null.
    static HRESULT CreateInstance(IFullScreenFrame** frame, HWND hostWindow);
};
