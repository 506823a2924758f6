#pragma once
// The picture of a folder or category container: up to three pictures of its content
// as tilted, white-framed prints on a transparent 300 x 300 PNG, warped into a slight
// perspective.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/HResult.h"

class Bitmap;
struct ResourceInfo;

inline constexpr int kFolderArtSide = 300;
inline constexpr size_t kFolderArtMaxPictures = 3;

// A picture chosen for a composite: the element that names it, its path and, for
// music genres, the artist of the element's item.
struct FolderArtPicture {
    std::int64_t elementId = -1;
    std::wstring path;
    std::wstring artist;
};

// Draws one print per picture, in list order so the last lies on top, laid out for
// their number (1 to 3, else E_INVALIDARG), and warps the canvas into a new
// 300 x 300 ARGB result.
HRESULT DrawFolderArt(std::span<const Bitmap* const> pictures, std::unique_ptr<Bitmap>* result);

// Opens each picture from the thread's image cache, else from its file (pictures that
// cannot be opened are dropped), draws the composite and encodes it as PNG. With
// writeFile the PNG replaces the file at outputPath (written whole or not at all);
// then it goes into the image cache under outputPath, and the resource gets the path,
// its type, the size of 300 x 300 and the PNG stream. S_OK when the composite was made
// and stored; S_FALSE when no picture could be opened; a failure when the composite
// could not be made, written or put into the cache (a file written before the cache
// failed is left for the next run to write again).
HRESULT FolderArtComposer(std::span<const FolderArtPicture> pictures, std::wstring_view outputPath, bool writeFile,
                          ResourceInfo* resource);

// Tests hold a run between containers: with a hook set, the run commits what it has
// done and calls the hook with each container's id before its turn, so no transaction
// of the run is open while the hook runs. Empty by default.
void SetFolderArtRunHook(std::function<void(std::int64_t containerId)> hook);
