/*
 * Keeps encoded pictures in memory under their paths and decides at each lookup whether the kept
 * one still matches its source. CacheImage checks and shrinks a picture, Store files it, and Find
 * compares the entry with SourceState before handing out a clone. Entries are sorted for binary
 * search while the use list holds their indices, so an insertion or removal in one means
 * renumbering the other. The source is examined before the lock is taken, which keeps disk and
 * database access outside it.
 */
#include "Lumaro/ui/resources/DecodedImageCache.h"

#include <algorithm>

#include "Lumaro/ui/drawing/ImageResampler.h"
#include "common/ImageEncoderClsid.h"
#include "common/ImageOps.h"
#include "common/LocalTime.h"
#include "common/RemotePicture.h"
#include "common/UrlScheme.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/MemoryStream.h"
#include "platform/fs/FileAttributes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageGeometry.h"
#include "platform/text/Utf.h"

namespace {

// Looks only at the end of the text: "a.PNG" matches, "a.png?x=1" does not.
bool HasPngExtension(std::wstring_view path)
{
    constexpr std::wstring_view kPng = L".png";
    return path.size() >= kPng.size() && EqualsIgnoringAsciiCase(path.substr(path.size() - kPng.size()), kPng);
}

} // namespace

DecodedImageCache::DecodedImageCache() : clock_([] { return static_cast<std::int64_t>(GetLocalFileTime()); })
{}

HRESULT DecodedImageCache::PictureToKeep(IStream* stream, IStream** keep)
{
    std::unique_ptr<Bitmap> picture = ImageOps::DecodeBitmap(stream);
    if (!picture)
        return E_FAIL;
    const int width = picture->GetWidth();
    const int height = picture->GetHeight();
    // One side over the limit is enough: 300 x 300 is kept as it is, 301 x 20 is reduced. A GIF
    // with several time frames is exempt because a JPEG would hold just one of them.
    if ((width <= kMaximumSide && height <= kMaximumSide)
        || (picture->GetRawFormat() == ImageFormatGIF && picture->GetFrameCount(FrameDimensionTime) > 1)) {
        *keep = ComPtr<IStream>(stream).Detach();
        return S_OK;
    }
    const ImageSize fit = FitWithin(width, height, kMaximumSide, kMaximumSide);
    std::unique_ptr<Bitmap> reduced;
    HRESULT hr = Bitmap::Create(fit.width, fit.height, PixelFormat32bppARGB, &reduced);
    if (FAILED(hr))
        return hr;
    hr = ImageResampler::Instance().ScaleBitmap(reduced.get(), 0, 0, fit.width, fit.height, picture.get());
    if (FAILED(hr))
        return hr;
    CLSID jpeg{};
    if (GetImageEncoderClsid(L"image/jpeg", &jpeg) < 0)
        return E_FAIL;
    ComPtr<IStream> encoded;
    // TRUE ties the memory to the stream, so the last release frees it.
    hr = CreateStreamOnHGlobal(nullptr, TRUE, &encoded);
    if (SUCCEEDED(hr))
        hr = reduced->Save(encoded.Get(), jpeg);
    if (FAILED(hr))
        return hr;
    *keep = encoded.Detach();
    return S_OK;
}

HRESULT DecodedImageCache::CacheImage(std::wstring_view path, IStream* stream, bool online, std::int64_t time,
                                      DWORD size, bool persist, IStream** cached)
{
    if (!stream)
        return E_POINTER;
    if (cached)
        *cached = nullptr;
    HRESULT hr = S_OK;
    if (cached) {
        // A picture of another host is decoded only within the budget.
        if (IsNetworkUrl(path)) {
            hr = CheckRemotePicture(stream, std::wstring(path).c_str());
            if (FAILED(hr))
                return hr;
        }
        ComPtr<IStream> keep;
        // This runs before the PNG test, so a PNG that does not decode is refused as well.
        hr = PictureToKeep(stream, &keep);
        if (FAILED(hr))
            return hr;
        if (HasPngExtension(path)) {
            *cached = ComPtr<IStream>(stream).Detach();
        } else {
            hr = Store(path, time, size, keep.Get(), cached);
        }
    } else {
        hr = Store(path, time, size, stream, nullptr);
    }
    // The database gets the original stream, not the reduced JPEG, and a PNG that skipped the
    // memory cache is still written there. The outcome of Put does not change the returned result.
    if (SUCCEEDED(hr) && persist) {
        if (ImageCache* database = ImageCache::ForCurrentThread())
            database->Put(path, online, time, size, stream);
    }
    return hr;
}

HRESULT DecodedImageCache::Store(std::wstring_view path, std::int64_t time, DWORD size, IStream* picture,
                                 IStream** cached)
{
    ComPtr<IStream> block;
    // The source is read before locking, so a slow stream does not hold up other users of the
    // cache.
    HRESULT hr = MemoryStream::CreateFromStream(picture, &block);
    if (FAILED(hr))
        return hr;

    std::lock_guard guard(lock_);
    // Yields either the entry itself or the place where a new one must go to keep the order.
    auto found = std::lower_bound(entries_.begin(), entries_.end(), path,
                                  [](const Entry& entry, std::wstring_view key) { return entry.path < key; });
    size_t index = static_cast<size_t>(found - entries_.begin());
    // Replacing in place leaves all indices valid; only the order of use changes. Each index
    // stands exactly once in the use list, so the find below succeeds.
    if (found != entries_.end() && found->path == path) {
        found->time = time;
        found->size = size;
        found->picture = block;
        useList_.erase(std::find(useList_.begin(), useList_.end(), index));
        useList_.insert(useList_.begin(), index);
    } else {
        // Worked example, as if the capacity were 4: entries a, b, c, d with use list 3, 0, 2, 1,
        // and "cc" to go in at 3. Index 1 (b) is dropped, the list becomes 2, 0, 1 and the place
        // moves to 2. Making room turns the list into 3, 0, 1, and the new index in front gives 2,
        // 3, 0, 1.
        if (entries_.size() >= kCapacity) {
            const size_t removed = useList_.back();
            useList_.pop_back();
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(removed));
            for (size_t& used : useList_) {
                if (used > removed)
                    --used;
            }
            if (index > removed)
                --index;
        }
        // Must come before the new index joins the list, or that index would be raised too.
        for (size_t& used : useList_) {
            if (used >= index)
                ++used;
        }
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index),
                        Entry{std::wstring(path), time, size, block});
        useList_.insert(useList_.begin(), index);
    }
    if (cached)
        return block->Clone(cached);
    return S_OK;
}

bool DecodedImageCache::IsOnline(std::wstring_view path) const
{
    if (IsNetworkUrl(path))
        return true;
    // The drive whose mount point is the longest leading folder of the path.
    const std::string file = WideToUtf8(path);
    const Drive* holder = nullptr;
    const std::vector<Drive> drives = ListDrives(drives_);
    for (const Drive& drive : drives) {
        const std::string& mount = drive.mountPoint;
        // The character after the mount point must be a separator, so "/media/a" does not claim
        // "/media/ab/x.jpg".
        const bool inside = file.starts_with(mount)
            && (mount.ends_with('/') || file.size() == mount.size() || file[mount.size()] == '/');
        if (inside && (!holder || mount.size() > holder->mountPoint.size()))
            holder = &drive;
    }
    // A path that no listed drive holds counts as local.
    return holder && (holder->kind == DriveKind::Removable || holder->kind == DriveKind::CdRom);
}

PictureSourceState DecodedImageCache::SourceState(std::wstring_view path) const
{
    PictureSourceState state;
    if (IsOnline(path)) {
        state.online = true;
        state.time = clock_();
        return state;
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    const std::wstring file(path);
    if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attributes)) {
        state.time = static_cast<std::int64_t>(FileTimeToUInt64(attributes.ftLastWriteTime));
        state.size = attributes.nFileSizeLow;
        return state;
    }
    state.missing = true;
    // Without a database both values stay 0, which Find takes as unusable.
    if (ImageCache* database = ImageCache::ForCurrentThread())
        database->GetEntryInfo(path, &state.time, &state.size);
    return state;
}

ComPtr<IStream> DecodedImageCache::Find(std::wstring_view path)
{
    const PictureSourceState state = SourceState(path);
    std::lock_guard guard(lock_);
    auto found = std::lower_bound(entries_.begin(), entries_.end(), path,
                                  [](const Entry& entry, std::wstring_view key) { return entry.path < key; });
    if (found == entries_.end() || found->path != path)
        return nullptr;
    bool usable = true;
    if (state.online) {
        // An entry stored 23 hours ago passes, one of 25 hours does not. A time of 0 on either
        // side means unknown and skips the age test.
        usable = found->time == 0 || state.time == 0 || found->time >= state.time - kFileTimeDay;
    } else {
        // Only a newer file invalidates the entry; one with an older date passes if the size
        // agrees. A single unknown value skips its test, but a source with neither time nor size
        // is refused.
        if (found->time != 0 && state.time != 0 && state.time > found->time)
            usable = false;
        if (state.time == 0 && state.size == 0)
            usable = false;
        if (found->size != 0 && state.size != 0 && found->size != state.size)
            usable = false;
    }
    // A stale entry stays in place, without moving up in the use list, until Store replaces or
    // evicts it.
    if (!usable)
        return nullptr;
    ComPtr<IStream> clone;
    if (FAILED(found->picture->Clone(&clone)))
        return nullptr;
    const size_t index = static_cast<size_t>(found - entries_.begin());
    useList_.erase(std::find(useList_.begin(), useList_.end(), index));
    useList_.insert(useList_.begin(), index);
    return clone;
}

HRESULT DecodedImageCache::Preload()
{
    ImageCache* database = ImageCache::ForCurrentThread();
    if (!database)
        return S_FALSE;
    database->ExpireOnlineEntries();
    std::vector<ImageCacheEntry> recent;
    HRESULT hr = database->ListEntries(static_cast<int>(kCapacity), &recent);
    if (FAILED(hr))
        return hr;
    // Each Store puts its entry in front, so the list is walked backwards: x, y, z is stored as z,
    // y, x and ends up in use order x, y, z. A picture that fails to store is passed over.
    for (auto entry = recent.rbegin(); entry != recent.rend(); ++entry) {
        if (entry->stream)
            Store(entry->url, entry->modifyTime, entry->size, entry->stream.Get(), nullptr);
    }
    return S_OK;
}

std::vector<std::wstring> DecodedImageCache::PathsByUse() const
{
    std::lock_guard guard(lock_);
    std::vector<std::wstring> paths;
    paths.reserve(useList_.size());
    for (size_t index : useList_)
        paths.push_back(entries_[index].path);
    return paths;
}

size_t DecodedImageCache::Count() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}
