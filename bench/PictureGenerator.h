#pragma once
// Typical photos for the library benchmarks and tests: 20 to a folder-named album, each
// with the properties a scan gives a JPEG. The files themselves are the caller's.
#include "medialib/didl/MediaObject.h"
#include "medialib/store/MediaStore.h"

#include <cstdint>

#include <memory>
#include <string>
#include <vector>

namespace bench {

constexpr int kPicturesPerAlbum = 20;
constexpr int kPictureWidth = 24;
constexpr int kPictureHeight = 16;

struct Picture {
    // "Picture 17"
    std::wstring title;
    // "Day 00", the album of pictures 0 to 19
    std::wstring album;
    std::wstring date;
    // folder + "picture-017.jpg"
    std::wstring path;
};

// Picture number `index` of the generated collection, its file in the folder (which ends
// with "/"); the same index gives the same picture.
Picture MakePicture(int index, const std::wstring& folder);
// The picture as the scanner would import it.
std::unique_ptr<MediaObject> MakePictureObject(const Picture& picture);
// Pictures 0 to count - 1 imported under the container as ImportMusicTracks imports
// tracks; false when an import failed.
bool ImportPictures(MediaStore& store, std::int64_t container, int count, const std::wstring& folder,
                    std::vector<std::int64_t>* ids = nullptr);

}
