#pragma once
// Makes the full-screen frame for a host window (FullScreenFrame::CreateInstance) for
// code that needs no more of the frame than its host face.
#include "idl/FullScreenFrameInterface.h"

HRESULT CreateFullScreenFrame(IFullScreenFrame** frame, HWND hostWindow);
