#pragma once
// The engine's in-memory cache of pictures for controls: up to 1000 encoded pictures of
// files and web addresses, each with the time and size of its source, kept in read-only
// streams whose clones share one block. Pictures above 300 x 300 are kept as a JPEG
// that fits 300 x 300 (PNG files and animated GIFs excepted), and a picture can also go
// to the image cache database, whose recent entries fill the cache at start. Paths are
// keys compared exactly. One lock guards the entries and the use list.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/fs/Drives.h"

// What the cache knows of a picture's source: online (a network address or a file on a
// removable or optical drive) with the current time, or a local file with its last
// write time and the low 32 bits of its size; a file that cannot be read is missing.
struct PictureSourceState {
    bool online = false;
    bool missing = false;
    std::int64_t time = 0;
    DWORD size = 0;
};

class DecodedImageCache {
public:
    static constexpr size_t kCapacity = 1000;
    // The longest side a cached picture keeps, unless a PNG file or an animated GIF.
    static constexpr int kMaximumSide = 300;

    DecodedImageCache();

    // Stores a picture (see the class comment). With an out stream, the stream is
    // decoded first: one that does not decode is neither cached nor stored and gives
    // E_FAIL; a ".png" path hands the given stream back without caching it. Without an
    // out stream the given stream is cached as it is. persist also stores the given
    // stream in the calling thread's image cache database.
    HRESULT CacheImage(std::wstring_view path, IStream* stream, bool online, std::int64_t time, DWORD size,
                       bool persist, IStream** cached);
    // A clone of the cached picture when it may still be used for the source's state:
    // online entries for 24 hours, local ones while the file is not newer and its size
    // unchanged. Null when none; a hit becomes the most recently used entry.
    ComPtr<IStream> Find(std::wstring_view path);
    // Fills the cache from the calling thread's database after dropping its expired
    // online entries: up to 1000 entries, the most recently used ending in front.
    HRESULT Preload();

    // The source's state as Find sees it: the database's time and size stand in for a
    // local file that cannot be read.
    PictureSourceState SourceState(std::wstring_view path) const;

    // The paths from the most to the least recently stored or used.
    std::vector<std::wstring> PathsByUse() const;
    size_t Count() const;

    // Tests give their own "now" (file-time units) and drive list.
    void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
    void SetDriveSources(DriveSources sources) { drives_ = std::move(sources); }

private:
    struct Entry {
        std::wstring path;
        std::int64_t time = 0;
        DWORD size = 0;
        ComPtr<IStream> picture;
    };

    // The picture to keep for a stream that was asked back: the stream itself, or its
    // reduced JPEG. E_FAIL when it does not decode.
    static HRESULT PictureToKeep(IStream* stream, IStream** keep);
    HRESULT Store(std::wstring_view path, std::int64_t time, DWORD size, IStream* picture, IStream** cached);
    bool IsOnline(std::wstring_view path) const;

    mutable std::mutex lock_;
    // Sorted by path.
    std::vector<Entry> entries_;
    // Indices into entries_, the most recently stored or used first.
    std::vector<size_t> useList_;
    std::function<std::int64_t()> clock_;
    DriveSources drives_;
};
