#pragma once
// The picture vocabulary that drawing and encoding callers use, with the numbers
// of the Windows imaging interface so that values read from settings or logs match.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

using PixelFormat = int;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;

enum ImageLockMode : unsigned {
    ImageLockModeRead = 1,
    ImageLockModeWrite = 2,
};

enum InterpolationMode : int {
    InterpolationModeBilinear = 3,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBicubic = 7,
};

enum CompositingMode : int {
    CompositingModeSourceOver = 0,
    CompositingModeSourceCopy = 1,
};

enum SmoothingMode : int {
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};

// Only a hint: drawing is the same at every quality.
enum CompositingQuality : int {
    CompositingQualityHighSpeed = 1,
    CompositingQualityHighQuality = 2,
};

struct Rect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// A locked view of pixels. Scan0 points at Height rows of Stride bytes; 32-bit ARGB
// rows hold straight (not premultiplied) 0xAARRGGBB words.
struct BitmapData {
    unsigned Width = 0;
    unsigned Height = 0;
    int Stride = 0;
    ::PixelFormat PixelFormat = 0;
    void* Scan0 = nullptr;
};

struct ImageCodecInfo {
    CLSID Clsid;
    const wchar_t* MimeType;
};
