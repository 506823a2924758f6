#pragma once
// Thumbnails for the image cache: any picture, from its file or from a stream that
// holds its bytes, becomes a JPEG of at most 300 x 300 stored under its path.
#include <cstdint>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"
#include "platform/com/Stream.h"

class ImageCache;

inline constexpr int kThumbnailSide = 300;

struct ThumbnailRecord {
    // The picture's file path: the key of the cache entry.
    std::wstring path;
    // The picture's bytes when they do not come from the file.
    ComPtr<IStream> source;
    // What went into the cache with the picture.
    std::int64_t modifyTime = 0;
    DWORD size = 0;
    // For a stream source, its size as the caller knows it; the thumbnail's size once
    // it was scaled.
    DWORD width = 0;
    DWORD height = 0;
    // Set once the cache holds the thumbnail; a done request is not made again.
    bool done = false;
};

// Makes and stores the thumbnail; nothing happens (S_FALSE) without a cache or when the
// request is done. Failures leave `done` clear so that a later call tries again, and
// are returned (kDiskFull when the cache had no room).
HRESULT CreateThumbnailJpeg(ThumbnailRecord* request, ImageCache* imageCache);

// Whether the cache holds the thumbnail of the picture file as the file is now (its
// write time and size); the entry is not marked as used.
bool HasFreshThumbnail(const std::wstring& path, ImageCache* imageCache);

// While one lives on the thread, a picture file whose thumbnail the cache was found to
// hold, or was given, under the file's time and size is not looked up in that cache
// again while the file keeps that time and size: the files of one folder share their
// album's picture, whose entry is then read and marked as used once, not once per
// file. Once the last hold ends, every request looks in the cache again.
class FreshThumbnailHold {
public:
    FreshThumbnailHold();
    ~FreshThumbnailHold();
    FreshThumbnailHold(const FreshThumbnailHold&) = delete;
    FreshThumbnailHold& operator=(const FreshThumbnailHold&) = delete;
};
