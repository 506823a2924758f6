#pragma once
// The image cache "Thumbnail.db": encoded pictures (thumbnails of local files and
// downloaded pictures) keyed by their path or URL, with the source's modification
// time and size so that a stale entry is not used, and an expiry rule for pictures
// from the network. Each thread has its own object on the process-wide file.
// It sits in the store's room, as the usage database does, although the art and
// metadata code fill it: the store opens it and its lookups (GetResource) read it.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "medialib/store/SmallDatabase.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"

// One day in file-time units (100 ns).
inline constexpr std::int64_t kFileTimeDay = 864000000000;

struct ImageCacheEntry {
    std::wstring url;
    std::int64_t modifyTime = 0;
    DWORD size = 0;
    ComPtr<IStream> stream;
};

class ImageCache : public SmallDatabase {
public:
    ImageCache();
    ~ImageCache() override;

    HRESULT Open(std::wstring_view path, DWORD busyTimeout);

    // Whether a process-wide path has been set (SetImageCacheDbPath).
    static bool HasDbPath();
    // The calling thread's cache, opened on first use; null when no path is set or
    // the open fails (the next call tries again).
    static ImageCache* ForCurrentThread();

    // S_FALSE (1) when the url has an entry, S_OK when not; the stored modification
    // time and size are handed out either way. Only a fresh entry gives a stream,
    // and reading it marks it as used now. A local entry is stale when it is older
    // than the reference time or its size differs from the reference size; an online
    // one when it is more than a day older than the reference time. A reference or
    // stored value of 0 never makes an entry stale.
    HRESULT Get(std::wstring_view url, bool online, std::int64_t referenceTime, DWORD referenceSize,
                std::int64_t* modifyTime, DWORD* size, IStream** stream);
    // Stores the whole stream (from its start, as long as its statistics say) for the
    // url, replacing an earlier entry. A stream that gives fewer bytes fails and
    // writes nothing.
    HRESULT Put(std::wstring_view url, bool online, std::int64_t modifyTime, DWORD size, IStream* stream);
    // S_FALSE (1) and the values when found, S_OK when not.
    HRESULT GetEntryInfo(std::wstring_view url, std::int64_t* modifyTime, DWORD* size);
    // False when not found or on any error.
    bool GetEntrySize(std::wstring_view url, std::int64_t* size);
    // The most recently used entries first, at most maximumCount; S_FALSE (1) when
    // more remained.
    HRESULT ListEntries(int maximumCount, std::vector<ImageCacheEntry>* entries);
    // Deletes the online entries unused and unmodified for more than a day.
    HRESULT ExpireOnlineEntries();
    // Lets an online entry stay fresh for the lifetime (file-time units) from its
    // last use.
    HRESULT SetEntryLifetime(std::wstring_view url, std::int64_t lifetime);
    HRESULT RemoveEntry(std::wstring_view url);

    // From now on this object keeps its stores and writes them together, in one
    // transaction, at WriteHeldStores, before any other change of the file, or once
    // they hold several megabytes; reads through this object see them at once, other
    // connections once written. A scan holds the thumbnails of a batch of files until
    // it commits the batch to the library, which then names them.
    void HoldStores();
    // Writes the held stores and stops holding; they are dropped when the write fails.
    HRESULT WriteHeldStores();

    // The cache's "now", the local time as a file time unless a test sets another.
    void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

private:
    std::int64_t Now() const { return clock_(); }
    HRESULT EntryExists(std::wstring_view url, bool* exists);

    // A store kept until the held stores are written; used is its last use.
    struct HeldStore {
        std::int64_t used = 0;
        bool online = false;
        std::int64_t modifyTime = 0;
        DWORD size = 0;
        std::vector<std::uint8_t> image;
    };

    // Writes the held stores in one transaction; holding goes on.
    HRESULT WriteHeld();
    // Inserts or replaces the url's entry within the open transaction.
    HRESULT WriteEntry(std::wstring_view url, std::int64_t used, std::span<const std::uint8_t> image, bool online,
                       std::int64_t modifyTime, DWORD size);

    std::function<std::int64_t()> clock_;
    bool holding_ = false;
    std::map<std::wstring, HeldStore, std::less<>> held_;
    std::size_t heldBytes_ = 0;
};

// The process-wide path and busy time-out (ms) of the image cache.
void SetImageCacheDbPath(std::wstring_view path, DWORD busyTimeout);
