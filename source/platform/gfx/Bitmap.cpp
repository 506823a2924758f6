#include "platform/gfx/Bitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/com/UniqueFd.h"
#include "platform/fs/WriteAll.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"

namespace {

HRESULT ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return E_FAIL;
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    while (filled < bytes->size()) {
        const ssize_t count = ::read(file.Get(), bytes->data() + filled, bytes->size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        filled += static_cast<size_t>(count);
    }
    // A file that shrank while it was read is decoded as far as it goes.
    bytes->resize(filled);
    return S_OK;
}

HRESULT ReadWholeStream(IStream* stream, std::vector<std::uint8_t>* bytes)
{
    constexpr ULONG kChunk = 64 * 1024;
    for (;;) {
        const size_t filled = bytes->size();
        bytes->resize(filled + kChunk);
        ULONG count = 0;
        const HRESULT result = stream->Read(bytes->data() + filled, kChunk, &count);
        bytes->resize(filled + (count > kChunk ? 0 : count));
        if (FAILED(result))
            return result;
        if (count == 0)
            return S_OK;
    }
}

HRESULT WriteAll(IStream* stream, const std::vector<std::uint8_t>& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - written, 1u << 30));
        ULONG count = 0;
        const HRESULT result = stream->Write(bytes.data() + written, chunk, &count);
        if (FAILED(result))
            return result;
        if (count == 0)
            return E_FAIL;
        written += count;
    }
    return S_OK;
}

} // namespace

Bitmap::Bitmap(SurfacePtr surface) : surface_(std::move(surface))
{}

HRESULT Bitmap::Wrap(SurfacePtr surface, std::unique_ptr<Bitmap>* bitmap)
{
    try {
        *bitmap = std::make_unique<Bitmap>(std::move(surface));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Bitmap::Create(int width, int height, PixelFormat format, std::unique_ptr<Bitmap>* bitmap)
{
    bitmap->reset();
    if (format != PixelFormat32bppARGB && format != PixelFormat24bppRGB)
        return E_INVALIDARG;
    SurfacePtr surface;
    if (HRESULT result = CreateSurface(width, height, format == PixelFormat32bppARGB, &surface); FAILED(result))
        return result;
    return Wrap(std::move(surface), bitmap);
}

HRESULT Bitmap::FromBytes(std::span<const std::uint8_t> bytes, std::unique_ptr<Bitmap>* bitmap,
                          const DecodeOptions& options)
{
    SurfacePtr surface;
    if (HRESULT result = DecodeImage(bytes, options, &surface); FAILED(result))
        return result;
    return Wrap(std::move(surface), bitmap);
}

HRESULT Bitmap::FromFile(std::wstring_view path, std::unique_ptr<Bitmap>* bitmap, const DecodeOptions& options)
{
    bitmap->reset();
    try {
        std::vector<std::uint8_t> bytes;
        if (HRESULT result = ReadWholeFile(WideToUtf8(path), &bytes); FAILED(result))
            return result;
        return FromBytes(bytes, bitmap, options);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Bitmap::FromStream(IStream* stream, std::unique_ptr<Bitmap>* bitmap, const DecodeOptions& options)
{
    bitmap->reset();
    if (!stream)
        return E_INVALIDARG;
    try {
        std::vector<std::uint8_t> bytes;
        if (HRESULT result = ReadWholeStream(stream, &bytes); FAILED(result))
            return result;
        return FromBytes(bytes, bitmap, options);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

int Bitmap::GetWidth() const
{
    return cairo_image_surface_get_width(surface_.get());
}

int Bitmap::GetHeight() const
{
    return cairo_image_surface_get_height(surface_.get());
}

PixelFormat Bitmap::GetPixelFormat() const
{
    return cairo_image_surface_get_format(surface_.get()) == CAIRO_FORMAT_ARGB32 ? PixelFormat32bppARGB
                                                                                 : PixelFormat24bppRGB;
}

HRESULT Bitmap::LockBits(const Rect* rect, unsigned flags, PixelFormat format, BitmapData* data)
{
    if (!data)
        return E_INVALIDARG;
    if (locked_)
        return E_FAIL;
    const Rect area = rect ? *rect : Rect{0, 0, GetWidth(), GetHeight()};
    if (format != PixelFormat32bppARGB || (flags & (ImageLockModeRead | ImageLockModeWrite)) == 0 || area.X < 0
        || area.Y < 0 || area.Width < 1 || area.Height < 1 || area.Width > GetWidth() - area.X
        || area.Height > GetHeight() - area.Y)
        return E_INVALIDARG;
    try {
        lockBuffer_.assign(static_cast<size_t>(area.Width) * static_cast<size_t>(area.Height), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (flags & ImageLockModeRead) {
        cairo_surface_flush(surface_.get());
        const bool opaque = GetPixelFormat() == PixelFormat24bppRGB;
        for (int y = 0; y < area.Height; ++y) {
            const std::uint32_t* source = SurfaceRow(surface_.get(), area.Y + y) + area.X;
            std::uint32_t* target = lockBuffer_.data() + static_cast<size_t>(y) * static_cast<size_t>(area.Width);
            for (int x = 0; x < area.Width; ++x)
                target[x] = opaque ? (source[x] | 0xFF000000u) : UnpremultiplyArgb(source[x]);
        }
    }
    locked_ = true;
    lockFlags_ = flags;
    lockRect_ = area;
    data->Width = static_cast<unsigned>(area.Width);
    data->Height = static_cast<unsigned>(area.Height);
    data->Stride = area.Width * 4;
    data->PixelFormat = PixelFormat32bppARGB;
    data->Scan0 = lockBuffer_.data();
    return S_OK;
}

HRESULT Bitmap::UnlockBits(BitmapData* data)
{
    if (!data || !locked_ || data->Scan0 != lockBuffer_.data())
        return E_INVALIDARG;
    if (lockFlags_ & ImageLockModeWrite) {
        cairo_surface_flush(surface_.get());
        const bool opaque = GetPixelFormat() == PixelFormat24bppRGB;
        for (int y = 0; y < lockRect_.Height; ++y) {
            const std::uint32_t* source =
                lockBuffer_.data() + static_cast<size_t>(y) * static_cast<size_t>(lockRect_.Width);
            std::uint32_t* target = SurfaceRow(surface_.get(), lockRect_.Y + y) + lockRect_.X;
            for (int x = 0; x < lockRect_.Width; ++x)
                target[x] = opaque ? (source[x] | 0xFF000000u) : PremultiplyArgb(source[x]);
        }
        cairo_surface_mark_dirty_rectangle(surface_.get(), lockRect_.X, lockRect_.Y, lockRect_.Width, lockRect_.Height);
    }
    locked_ = false;
    lockBuffer_ = {};
    data->Scan0 = nullptr;
    return S_OK;
}

HRESULT Bitmap::Save(IStream* stream, const CLSID& encoder) const
{
    if (!stream)
        return E_INVALIDARG;
    try {
        std::vector<std::uint8_t> bytes;
        if (HRESULT result = EncodeImage(surface_.get(), encoder, &bytes); FAILED(result))
            return result;
        return WriteAll(stream, bytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Bitmap::Save(std::wstring_view path, const CLSID& encoder) const
{
    try {
        std::vector<std::uint8_t> bytes;
        if (HRESULT result = EncodeImage(surface_.get(), encoder, &bytes); FAILED(result))
            return result;
        const std::string name = WideToUtf8(path);
        UniqueFd file(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (file.Get() < 0)
            return E_FAIL;
        const bool written = WriteAll(file.Get(), bytes.data(), bytes.size());
        file.Reset();
        if (!written) {
            ::unlink(name.c_str());
            return E_FAIL;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
