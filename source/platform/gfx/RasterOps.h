#pragma once
// The raster operation of block transfers that copy the source, shared by the drawing
// layer and the printer's picture transfer (a constant only: nothing to link).
#include "platform/com/HResult.h"

constexpr DWORD SRCCOPY = 0x00CC0020;
