#pragma once
// The 34 predefined containers of the library, by their fixed numbers.
#include <cstdint>
#include <string_view>

// The root container, the library's first object; the parent of the predefined
// containers whose parent number is -1.
inline constexpr std::int64_t kRootContainerId = 0;

enum PredefinedContainerNumber : int {
    PredefinedCd,
    PredefinedDvd,
    PredefinedAllMedia,
    PredefinedMusic,
    PredefinedPicture,
    PredefinedVideo,
    PredefinedExtendedPlaylists,
    PredefinedPlaylists,
    PredefinedBookmarks,
    PredefinedQans,
    PredefinedMediaData,
    PredefinedMusicAlbum,
    PredefinedMusicArtist,
    PredefinedMusicGenre,
    PredefinedPictureAlbum,
    PredefinedVideoAlbum,
    PredefinedVideoActor,
    PredefinedVideoDirector,
    PredefinedVideoGenre,
    PredefinedMusicYear,
    PredefinedMusicNoAlbum,
    PredefinedMusicNoArtist,
    PredefinedMusicNoGenre,
    PredefinedYearNoDate,
    PredefinedYearBefore1970,
    PredefinedYear1970s,
    PredefinedYear1980s,
    PredefinedYear1990s,
    PredefinedYearAfter2000,
    PredefinedPictureNoAlbum,
    PredefinedVideoNoAlbum,
    PredefinedVideoNoActor,
    PredefinedVideoNoDirector,
    PredefinedVideoNoGenre,
    PredefinedContainerCount
};

struct PredefinedContainer {
    // Number of the parent container; -1 for the root container.
    int parent;
    // When set, a new container's flag word gets 0x04000000 and loses 0x08000000.
    bool creationFlag;
    bool searchable;
    bool childrenSearchable;
    // The stored "dc:title"; library text, never translated.
    std::wstring_view title;
    std::wstring_view createdClass;
    // The class of the objects that the container collects.
    std::wstring_view collectsClass;
};

// number must lie in 0 to PredefinedContainerCount - 1.
const PredefinedContainer& GetPredefinedContainer(int number);
