#pragma once
// A picture in memory: created empty, or decoded from a file or a stream, read and
// written through locked 32-bit ARGB views, and encoded into a stream or a file.
// Pixels are kept premultiplied so that scaling and compositing blend correctly;
// locks hand out straight ARGB.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/com/Stream.h"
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

    // Takes over a surface made by this layer.
    explicit Bitmap(SurfacePtr surface);
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int GetWidth() const;
    int GetHeight() const;
    PixelFormat GetPixelFormat() const;

    // Locks a rectangle (null for the whole picture) as PixelFormat32bppARGB. One lock
    // at a time; E_INVALIDARG for another format or a rectangle outside the picture.
    HRESULT LockBits(const Rect* rect, unsigned flags, PixelFormat format, BitmapData* data);
    // Writes the view back when it was locked for writing.
    HRESULT UnlockBits(BitmapData* data);

    // Encodes with the encoder of that class id (see GetImageEncoders).
    HRESULT Save(IStream* stream, const CLSID& encoder) const;
    // A failed save leaves no file.
    HRESULT Save(std::wstring_view path, const CLSID& encoder) const;

    cairo_surface_t* Surface() const { return surface_.get(); }

private:
    static HRESULT Wrap(SurfacePtr surface, std::unique_ptr<Bitmap>* bitmap);
    static HRESULT FromBytes(std::span<const std::uint8_t> bytes, std::unique_ptr<Bitmap>* bitmap,
                             const DecodeOptions& options);

    SurfacePtr surface_;
    bool locked_ = false;
    unsigned lockFlags_ = 0;
    Rect lockRect_;
    std::vector<std::uint32_t> lockBuffer_;
};
