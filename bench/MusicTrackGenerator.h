#pragma once
// Typical music tracks for the library benchmarks: 10 tracks per album, 12 albums per
// artist and 20 genres, each track with the properties a scan gives it.
#include "medialib/didl/MediaObject.h"
#include "medialib/store/MediaStore.h"

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct MusicTrack {
    std::wstring title;
    std::wstring artist;
    std::wstring album;
    std::wstring genre;
    std::wstring date;
    int trackNumber;
    // "/music/Artist 17/Album 3/05 Title 2043.mp3"
    std::wstring path;
    std::wstring albumArt;
};

// Track number `index` of the generated collection; the same index gives the same track.
MusicTrack MakeMusicTrack(int index);
// The track as the scanner would import it.
std::unique_ptr<MediaObject> MakeMusicTrackObject(const MusicTrack& track);
// A storage folder with the title imported under the parent; its id, or -1.
std::int64_t ImportStorageFolder(MediaStore& store, std::int64_t parentId, const std::wstring& title);
// Tracks 0 to count - 1 imported under the container, 250 to a transaction; false when
// an import failed (its transaction is rolled back). ids, when given, gets the new ids.
bool ImportMusicTracks(MediaStore& store, std::int64_t container, int count, std::vector<std::int64_t>* ids = nullptr);

// What the generators share: an element with a text value, an object of the class with
// text elements in order, and objects 0 to count - 1 made by makeObject imported under
// the container, 250 to a transaction; false when an import failed (its transaction is
// rolled back). ids, when given, gets the new ids.
using GeneratedTexts = std::vector<std::pair<std::wstring, std::wstring>>;
// The format (one %d) with the value, as generated titles and paths are written.
std::wstring Format(const wchar_t* format, int value);

std::unique_ptr<MediaElement> MakeGeneratedElement(const std::wstring& name, const std::wstring& value);
std::unique_ptr<MediaObject> MakeGeneratedObject(const std::wstring& className, const GeneratedTexts& texts);
bool ImportGeneratedObjects(MediaStore& store, std::int64_t container, int count,
                            const std::function<std::unique_ptr<MediaObject>(int)>& makeObject,
                            std::vector<std::int64_t>* ids);
}
