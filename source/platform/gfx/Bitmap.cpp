/*
 * Moves pictures between encoded bytes and a cairo surface. Files and streams are first read whole
 * into a vector, which FromBytes decodes by its detected format; for a GIF it also keeps an
 * animation, from which the frame and property methods answer. LockBits fills a separate buffer of
 * straight ARGB and UnlockBits copies it back if it was locked for writing, so between the two
 * calls RotateFlip and SelectActiveFrame refuse to change the surface. Saving encodes the surface
 * into memory first and only then writes to the stream or file.
 */
#include "platform/gfx/Bitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/UniqueFd.h"
#include "platform/fs/WriteAll.h"
#include "platform/gfx/ExifOrientation.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"

namespace {

HRESULT ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // The size from fstat is a length to read only for a regular file, so directories, pipes and
    // devices are refused before it is used.
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return E_FAIL;
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    // The loop ends once the buffer is full, so a file that grows meanwhile is cut at the size
    // fstat gave.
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

// What the stream says it holds after its current position; 0 when it cannot tell or
// tells more than a picture file holds.
ULONG LengthAhead(IStream* stream)
{
    // The told length only sizes the first buffer. Above 256 MiB it is ignored, and the buffer
    // grows with the data instead of being allocated on the stream's word.
    constexpr ULONGLONG kLargestTold = 256 * 1024 * 1024;
    STATSTG statistics{};
    ULARGE_INTEGER position{};
    if (FAILED(stream->Stat(&statistics, STATFLAG_NONAME))
        || FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position))
        || statistics.cbSize.QuadPart <= position.QuadPart
        || statistics.cbSize.QuadPart - position.QuadPart > kLargestTold)
        return 0;
    return static_cast<ULONG>(statistics.cbSize.QuadPart - position.QuadPart);
}

// Reads from the stream's position to its end, whatever length its statistics tell
// (ReadWholeStream in MemoryStream.h reads exactly that length instead). The length it
// tells is read into a buffer of that size; whether more follows is asked into a small
// buffer, so that a buffer that was right is not grown (and filled with zeros) only to
// learn that the stream has ended.
HRESULT ReadToStreamEnd(IStream* stream, std::vector<std::uint8_t>* bytes)
{
    constexpr ULONG kChunk = 64 * 1024;
    constexpr size_t kLargestRead = 64 * 1024 * 1024;
    size_t filled = bytes->size();
    bytes->resize(filled + LengthAhead(stream));
    for (;;) {
        // With 1000 bytes told and delivered, the buffer is full at 1000, the probe reads nothing
        // and the vector keeps exactly that size. If the probe gives 100 more, they are appended
        // and the buffer grows to 1100 + 65536 = 66636 bytes. With no length told the buffer
        // starts full, so the probe makes the first read.
        if (filled == bytes->size()) {
            std::uint8_t more[512];
            ULONG count = 0;
            const HRESULT result = stream->Read(more, sizeof more, &count);
            if (FAILED(result) || count == 0)
                return FAILED(result) ? result : S_OK;
            // The minimum keeps the copy inside the array even if the stream reports more bytes
            // than it was asked for.
            bytes->insert(bytes->end(), more, more + std::min<ULONG>(count, sizeof more));
            filled = bytes->size();
            bytes->resize(filled + kChunk);
        }
        const auto wanted = static_cast<ULONG>(std::min(bytes->size() - filled, kLargestRead));
        ULONG count = 0;
        const HRESULT result = stream->Read(bytes->data() + filled, wanted, &count);
        filled += std::min(count, wanted);
        if (FAILED(result) || count == 0) {
            // Cuts off the zeros that resize added beyond the data, on failure as well as at the
            // end.
            bytes->resize(filled);
            return FAILED(result) ? result : S_OK;
        }
    }
}

HRESULT WriteAll(IStream* stream, const std::vector<std::uint8_t>& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        // ULONG is narrower than size_t, so writing at most 1 GiB at a time keeps the cast from
        // losing high bits.
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - written, 1u << 30));
        ULONG count = 0;
        const HRESULT result = stream->Write(bytes.data() + written, chunk, &count);
        if (FAILED(result))
            return result;
        // A write that succeeds but takes nothing would otherwise repeat forever.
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
    const GUID format = ImageFormatOf(bytes);
    std::unique_ptr<GifAnimation> animation;
    SurfacePtr surface;
    if (HRESULT result = format == ImageFormatGIF ? DecodeGifFrames(bytes, &surface, &animation)
                                                  : DecodeImage(bytes, options, &surface);
        FAILED(result))
        return result;
    // The format and the animation are set only after this, since the Bitmap that holds them is
    // made here.
    if (HRESULT result = Wrap(std::move(surface), bitmap); FAILED(result))
        return result;
    (*bitmap)->rawFormat_ = format;
    (*bitmap)->animation_ = std::move(animation);
    return S_OK;
}

HRESULT Bitmap::FromScan0(int width, int height, int stride, PixelFormat format, const std::uint8_t* scan0,
                          std::unique_ptr<Bitmap>* bitmap)
{
    bitmap->reset();
    // A negative stride is allowed: scan0 then points at the top row and each next row lies
    // earlier in memory. Its absolute value must cover a row, so a width of 10 needs at least 40
    // bytes. The 64-bit arithmetic keeps the smallest int and a very large width from overflowing.
    if (!scan0 || (format != PixelFormat32bppRGB && format != PixelFormat32bppARGB) || width < 1 || height < 1
        || std::abs(static_cast<std::int64_t>(stride)) < std::int64_t{width} * 4)
        return E_INVALIDARG;
    if (HRESULT result =
            Create(width, height, format == PixelFormat32bppARGB ? PixelFormat32bppARGB : PixelFormat24bppRGB, bitmap);
        FAILED(result))
        return result;
    cairo_surface_t* surface = (*bitmap)->Surface();
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards;
    // otherwise it may work from stale contents.
    cairo_surface_flush(surface);
    for (int y = 0; y < height; ++y) {
        // The row offset is computed as ptrdiff_t, because y * stride can exceed an int and can be
        // negative.
        const auto* source = reinterpret_cast<const std::uint32_t*>(scan0 + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint32_t* target = SurfaceRow(surface, y);
        for (int x = 0; x < width; ++x)
            target[x] = StoredFromStraight(source[x], format != PixelFormat32bppARGB);
    }
    cairo_surface_mark_dirty(surface);
    return S_OK;
}

HRESULT Bitmap::RotateFlip(RotateFlipType type)
{
    if (type < RotateNoneFlipNone || type > Rotate270FlipNone)
        return E_INVALIDARG;
    // Turning would replace the surface, and its size, that UnlockBits is to write the locked
    // rectangle back into.
    if (locked_)
        return E_FAIL;
    if (type == RotateNoneFlipNone)
        return S_OK;
    // The clockwise turns are the Exif orientations that show a picture turned so.
    const int orientation = type == Rotate90FlipNone ? 6 : type == Rotate180FlipNone ? 3 : 8;
    SurfacePtr turned;
    if (HRESULT result = OrientSurface(surface_.get(), orientation, &turned); FAILED(result))
        return result;
    // Replaced only after the turn succeeded, so a failure leaves the picture as it was. A pointer
    // taken from Surface() earlier no longer refers to this picture's pixels.
    surface_ = std::move(turned);
    // The animation's frames are not turned, and composing one would undo the turn. Without it
    // GetFrameCount gives 0 and the GIF properties give E_FAIL.
    animation_.reset();
    return S_OK;
}

unsigned Bitmap::GetFrameCount(const GUID& dimension) const
{
    if (dimension != FrameDimensionTime || !animation_)
        return 0;
    return static_cast<unsigned>(animation_->Frames().size());
}

HRESULT Bitmap::SelectActiveFrame(const GUID& dimension, unsigned index)
{
    // GetFrameCount gives 0 when there is no animation, so every index is refused then and
    // animation_ is not null below.
    if (dimension != FrameDimensionTime || index >= GetFrameCount(dimension))
        return E_INVALIDARG;
    if (locked_)
        return E_FAIL;
    return animation_->Compose(static_cast<int>(index), surface_.get());
}

HRESULT Bitmap::GetPropertyItemSize(PROPID id, unsigned* size) const
{
    if (!size)
        return E_INVALIDARG;
    *size = 0;
    if (!animation_ || (id != PropertyTagFrameDelay && id != PropertyTagLoopCount))
        return E_FAIL;
    // Ten frames need 40 bytes for their delays, in addition to the item itself; the loop count
    // needs 2.
    const size_t valueSize =
        id == PropertyTagFrameDelay ? animation_->Frames().size() * sizeof(std::uint32_t) : sizeof(std::uint16_t);
    *size = static_cast<unsigned>(sizeof(PropertyItem) + valueSize);
    return S_OK;
}

HRESULT Bitmap::GetPropertyItem(PROPID id, unsigned size, PropertyItem* buffer) const
{
    unsigned needed = 0;
    if (HRESULT result = GetPropertyItemSize(id, &needed); FAILED(result))
        return result;
    // The size must match exactly, so the caller has to ask GetPropertyItemSize first and pass its
    // answer on.
    if (!buffer || size != needed)
        return E_INVALIDARG;
    // The value lies directly behind the item in the caller's block. A copy of the item alone
    // would still point into that block, so the two must live and be freed together.
    auto* value = reinterpret_cast<std::uint8_t*>(buffer) + sizeof(PropertyItem);
    buffer->id = id;
    buffer->length = static_cast<ULONG>(needed - sizeof(PropertyItem));
    buffer->value = value;
    if (id == PropertyTagFrameDelay) {
        buffer->type = PropertyTagTypeLong;
        for (const GifFrameInfo& frame : animation_->Frames()) {
            const std::uint32_t delay = frame.delay;
            // Copied bytewise, so that the value needs no particular alignment behind the item.
            std::memcpy(value, &delay, sizeof(delay));
            value += sizeof(delay);
        }
    } else {
        buffer->type = PropertyTagTypeShort;
        const auto loops = static_cast<std::uint16_t>(animation_->LoopCount());
        std::memcpy(value, &loops, sizeof(loops));
    }
    return S_OK;
}

HRESULT Bitmap::FromFile(std::wstring_view path, std::unique_ptr<Bitmap>* bitmap, const DecodeOptions& options)
{
    // Cleared before anything can fail, so a caller never finds an older picture after an error.
    bitmap->reset();
    try {
        std::vector<std::uint8_t> bytes;
        if (HRESULT result = ReadFileBytes(path, &bytes); FAILED(result))
            return result;
        return FromBytes(bytes, bitmap, options);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Bitmap::ReadFileBytes(std::wstring_view path, std::vector<std::uint8_t>* bytes)
{
    try {
        // Both the path conversion and sizing the buffer can run out of memory; the exception
        // stops here and becomes a result code.
        return ReadWholeFile(WideToUtf8(path), bytes);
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
        if (HRESULT result = ReadToStreamEnd(stream, &bytes); FAILED(result))
            return result;
        return FromBytes(bytes, bitmap, options);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Bitmap::ReadStreamBytes(IStream* stream, std::vector<std::uint8_t>* bytes)
{
    if (!stream)
        return E_INVALIDARG;
    try {
        // ReadToStreamEnd appends to what the vector holds, so it must start empty.
        bytes->clear();
        return ReadToStreamEnd(stream, bytes);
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
    // The surface's own format is the only record of whether the picture has alpha; the lock
    // methods use it to choose how pixels are converted.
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
    // The limits are written as subtractions because X + Width could overflow. X is already known
    // not to be negative: in a picture 100 wide, an X of 10 allows a Width of up to 90.
    if (format != PixelFormat32bppARGB || (flags & (ImageLockModeRead | ImageLockModeWrite)) == 0 || area.X < 0
        || area.Y < 0 || area.Width < 1 || area.Height < 1 || area.Width > GetWidth() - area.X
        || area.Height > GetHeight() - area.Y)
        return E_INVALIDARG;
    try {
        // Starts as zeros. Without the read flag the caller sees these instead of the picture, and
        // a write lock passes them back for each pixel the caller leaves alone.
        lockBuffer_.assign(static_cast<size_t>(area.Width) * static_cast<size_t>(area.Height), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (flags & ImageLockModeRead) {
        cairo_surface_flush(surface_.get());
        const bool opaque = GetPixelFormat() == PixelFormat24bppRGB;
        for (int y = 0; y < area.Height; ++y) {
            // The view's rows are packed to the width of the rectangle, while the surface's rows
            // have their own stride, so the two are addressed separately.
            const std::uint32_t* source = SurfaceRow(surface_.get(), area.Y + y) + area.X;
            std::uint32_t* target = lockBuffer_.data() + static_cast<size_t>(y) * static_cast<size_t>(area.Width);
            for (int x = 0; x < area.Width; ++x)
                target[x] = StraightFromStored(source[x], opaque);
        }
    }
    // Set only after every step that can fail, so a refused lock leaves the picture unlocked.
    locked_ = true;
    lockFlags_ = flags;
    lockRect_ = area;
    data->Width = static_cast<unsigned>(area.Width);
    data->Height = static_cast<unsigned>(area.Height);
    data->Stride = area.Width * 4;
    data->PixelFormat = PixelFormat32bppARGB;
    // The caller works directly in lockBuffer_, which therefore must not be resized until
    // UnlockBits.
    data->Scan0 = lockBuffer_.data();
    return S_OK;
}

HRESULT Bitmap::UnlockBits(BitmapData* data)
{
    // Scan0 must still be the address LockBits gave, which ties the call to the current lock; a
    // caller that moved the pointer along while drawing has to restore it.
    if (!data || !locked_ || data->Scan0 != lockBuffer_.data())
        return E_INVALIDARG;
    // After a read-only lock nothing is copied back, so changes made in the view are dropped.
    if (lockFlags_ & ImageLockModeWrite) {
        cairo_surface_flush(surface_.get());
        const bool opaque = GetPixelFormat() == PixelFormat24bppRGB;
        for (int y = 0; y < lockRect_.Height; ++y) {
            const std::uint32_t* source =
                lockBuffer_.data() + static_cast<size_t>(y) * static_cast<size_t>(lockRect_.Width);
            std::uint32_t* target = SurfaceRow(surface_.get(), lockRect_.Y + y) + lockRect_.X;
            for (int x = 0; x < lockRect_.Width; ++x)
                target[x] = StoredFromStraight(source[x], opaque);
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
        // Encoding comes before opening, because O_TRUNC empties a file already there; a picture
        // that cannot be encoded leaves that file untouched.
        if (HRESULT result = EncodeImage(surface_.get(), encoder, &bytes); FAILED(result))
            return result;
        const std::string name = WideToUtf8(path);
        UniqueFd file(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (file.Get() < 0)
            return E_FAIL;
        // The three arguments select the WriteAll for descriptors; the two-argument one above
        // writes to a stream.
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
