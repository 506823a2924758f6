#pragma once
// A picture in memory: created empty, or decoded from a file or a stream, read and
// written through locked 32-bit ARGB views, and encoded into a stream or a file.
// Pixels are kept premultiplied so that scaling and compositing blend correctly;
// locks hand out straight ARGB.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/com/Stream.h"
#include "platform/gfx/GifAnimation.h"
#include "platform/gfx/ImageDecoder.h"
#include "platform/gfx/ImagingTypes.h"
#include "platform/gfx/Surface.h"

class Bitmap {
public:
    // 32-bit ARGB (cleared to transparent) or 24-bit RGB (black).
    static HRESULT Create(int width, int height, PixelFormat format, std::unique_ptr<Bitmap>* bitmap);
    // Decodes by content; E_FAIL for an unknown or damaged picture, E_OUTOFMEMORY for
    // one beyond the size limits.
    static HRESULT FromFile(std::wstring_view path, std::unique_ptr<Bitmap>* bitmap, const DecodeOptions& options = {});
    // Reads the stream from its current position to its end.
    static HRESULT FromStream(IStream* stream, std::unique_ptr<Bitmap>* bitmap, const DecodeOptions& options = {});
    // Decodes bytes held in memory, as FromFile decodes the bytes that ReadFileBytes reads.
    static HRESULT FromBytes(std::span<const std::uint8_t> bytes, std::unique_ptr<Bitmap>* bitmap,
                             const DecodeOptions& options = {});
    // The bytes of a regular file; a file that shrinks while it is read gives what it held.
    static HRESULT ReadFileBytes(std::wstring_view path, std::vector<std::uint8_t>* bytes);
    // The bytes FromStream decodes: from the stream's position until a read gives none.
    static HRESULT ReadStreamBytes(IStream* stream, std::vector<std::uint8_t>* bytes);
    // A copy of height rows of stride bytes of 32-bit pixels (PixelFormat32bppRGB, whose
    // top byte is ignored, or straight PixelFormat32bppARGB).
    static HRESULT FromScan0(int width, int height, int stride, PixelFormat format, const std::uint8_t* scan0,
                             std::unique_ptr<Bitmap>* bitmap);

    // Takes over a surface made by this layer.
    explicit Bitmap(SurfacePtr surface);
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int GetWidth() const;
    int GetHeight() const;
    PixelFormat GetPixelFormat() const;
    // The format the picture was decoded from (ImageFormatJPEG, ...); ImageFormatMemoryBMP
    // for one made in memory.
    GUID GetRawFormat() const { return rawFormat_; }

    // Frames along the time dimension: those of a GIF (1 for a still one); 0 for other
    // pictures and other dimensions.
    unsigned GetFrameCount(const GUID& dimension) const;
    // Composes that frame of a GIF into the picture, replacing what was drawn on it.
    // E_INVALIDARG for another dimension or an index beyond the frames.
    HRESULT SelectActiveFrame(const GUID& dimension, unsigned index);
    // The GIF properties PropertyTagFrameDelay (one 32-bit value per frame) and
    // PropertyTagLoopCount (16 bits): an item followed by its value in one block of the
    // size GetPropertyItemSize gives. E_FAIL for a property the picture does not have,
    // E_INVALIDARG for a block of another size.
    HRESULT GetPropertyItemSize(PROPID id, unsigned* size) const;
    HRESULT GetPropertyItem(PROPID id, unsigned size, PropertyItem* buffer) const;

    // Locks a rectangle (null for the whole picture) as PixelFormat32bppARGB. One lock
    // at a time; E_INVALIDARG for another format or a rectangle outside the picture.
    HRESULT LockBits(const Rect* rect, unsigned flags, PixelFormat format, BitmapData* data);
    // Writes the view back when it was locked for writing.
    HRESULT UnlockBits(BitmapData* data);
    bool IsLocked() const { return locked_; }

    // Turns the picture clockwise by quarter turns; a quarter or three quarters exchange
    // its width and height. An animated picture keeps the frame shown, as a still one.
    // E_INVALIDARG for another turn, E_FAIL while locked.
    HRESULT RotateFlip(RotateFlipType type);

    // Encodes with the encoder of that class id (see GetImageEncoders).
    HRESULT Save(IStream* stream, const CLSID& encoder) const;
    // A failed save leaves no file.
    HRESULT Save(std::wstring_view path, const CLSID& encoder) const;

    cairo_surface_t* Surface() const { return surface_.get(); }

private:
    static HRESULT Wrap(SurfacePtr surface, std::unique_ptr<Bitmap>* bitmap);

    SurfacePtr surface_;
    GUID rawFormat_ = ImageFormatMemoryBMP;
    std::unique_ptr<GifAnimation> animation_;
    bool locked_ = false;
    unsigned lockFlags_ = 0;
    Rect lockRect_;
    std::vector<std::uint32_t> lockBuffer_;
};
