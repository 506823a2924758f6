#pragma once
// The picture vocabulary that drawing and encoding callers use, with the numbers
// of the Windows imaging interface so that values read from settings or logs match.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

using PixelFormat = int;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;

enum ImageLockMode : unsigned {
    ImageLockModeRead = 1,
    ImageLockModeWrite = 2,
};

// The turns of Bitmap::RotateFlip, clockwise.
enum RotateFlipType : int {
    RotateNoneFlipNone = 0,
    Rotate90FlipNone = 1,
    Rotate180FlipNone = 2,
    Rotate270FlipNone = 3,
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

// Measurement of text: anti-aliased and not, as the drawing code asks for it.
enum TextRenderingHint : int {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
};

enum StringFormatFlags : int {
    StringFormatFlagsDirectionRightToLeft = 0x0001,
    StringFormatFlagsMeasureTrailingSpaces = 0x0800,
    StringFormatFlagsNoWrap = 0x1000,
};

enum StringAlignment : int {
    StringAlignmentNear = 0,
    StringAlignmentCenter = 1,
    StringAlignmentFar = 2,
};

enum StringTrimming : int {
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4,
    StringTrimmingEllipsisPath = 5,
};

// Hotkey prefixes ("&") are never shown or hidden here: only "none" is accepted.
enum HotkeyPrefix : int {
    HotkeyPrefixNone = 0,
};

enum WrapMode : int {
    WrapModeTile = 0,
    WrapModeClamp = 4,
};

// The time dimension of an animated picture's frames, and the property items it carries.
constexpr GUID FrameDimensionTime = MakeGuid("6aedbd6d-3fb5-418a-83a6-7f45229dc872");
using PROPID = ULONG;
constexpr PROPID PropertyTagFrameDelay = 0x5100;
constexpr PROPID PropertyTagLoopCount = 0x5101;
constexpr unsigned short PropertyTagTypeShort = 3;
constexpr unsigned short PropertyTagTypeLong = 4;

// The item layout of the Windows imaging interface; value points into the same block.
struct PropertyItem {
    PROPID id = 0;
    ULONG length = 0;
    WORD type = 0;
    void* value = nullptr;
};

// The decoder a picture came from (its raw format).
constexpr GUID ImageFormatBMP = MakeGuid("b96b3cab-0728-11d3-9d7b-0000f81ef32e");
constexpr GUID ImageFormatJPEG = MakeGuid("b96b3cae-0728-11d3-9d7b-0000f81ef32e");
constexpr GUID ImageFormatPNG = MakeGuid("b96b3caf-0728-11d3-9d7b-0000f81ef32e");
constexpr GUID ImageFormatGIF = MakeGuid("b96b3cb0-0728-11d3-9d7b-0000f81ef32e");
constexpr GUID ImageFormatMemoryBMP = MakeGuid("b96b3caa-0728-11d3-9d7b-0000f81ef32e");

struct PointF {
    float X = 0;
    float Y = 0;
};

struct RectF {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
};

// Characters First .. First + Length - 1 of a string.
struct CharacterRange {
    int First = 0;
    int Length = 0;
};

// An affine map as row vectors: x' = x * M11 + y * M21 + Dx, y' = x * M12 + y * M22 + Dy.
struct Matrix {
    float M11 = 1;
    float M12 = 0;
    float M21 = 0;
    float M22 = 1;
    float Dx = 0;
    float Dy = 0;
};

// A width and a height, as the Windows base types give them.
struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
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
