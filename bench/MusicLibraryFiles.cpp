#include "MusicLibraryFiles.h"

#include "LumaroDMS/ServedLibraryHelpers.h"
#include "MusicTrackGenerator.h"
#include "platform/text/Utf.h"
#include "support/LibraryStore.h"
#include "support/MediaTools.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace bench {

namespace {

constexpr std::wstring_view kGeneratedRoot = L"/music/";
// As the generator makes them.
constexpr int kTracksPerAlbum = 10;

// The generated track with its file and cover under the media folder.
MusicTrack LocalTrack(int index, const std::wstring& mediaFolder)
{
    MusicTrack track = MakeMusicTrack(index);
    track.path = mediaFolder + track.path.substr(kGeneratedRoot.size());
    track.albumArt = mediaFolder + track.albumArt.substr(kGeneratedRoot.size());
    return track;
}

// Links the track's file, and its album's cover once, to the shared originals.
bool LinkTrackFiles(const MusicTrack& track, const std::string& tone, const std::string& cover)
{
    const std::filesystem::path file = WideToUtf8(track.path);
    const std::filesystem::path art = WideToUtf8(track.albumArt);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (!std::filesystem::exists(art))
        std::filesystem::create_hard_link(cover, art, error);
    if (!error)
        std::filesystem::create_hard_link(tone, file, error);
    return !error;
}

// Imports the tracks as a scan files them: a storage folder for each artist and, inside
// it, one for each album with its tracks, 25 albums to a transaction.
bool ImportTracksInFolders(MediaStore& store, std::int64_t root, int tracks, const std::wstring& media)
{
    constexpr int kAlbumsPerTransaction = 25;
    std::wstring artist;
    std::int64_t artistFolder = -1;
    HRESULT hr = S_OK;
    for (int first = 0; first < tracks && SUCCEEDED(hr); first += kTracksPerAlbum) {
        const int album = first / kTracksPerAlbum;
        if (album % kAlbumsPerTransaction == 0 && FAILED(hr = store.BeginTransaction()))
            return false;
        const MusicTrack opening = LocalTrack(first, media);
        if (opening.artist != artist) {
            artist = opening.artist;
            artistFolder = ImportStorageFolder(store, root, artist);
        }
        const std::int64_t albumFolder =
            artistFolder < 0 ? -1 : ImportStorageFolder(store, artistFolder, opening.album);
        if (albumFolder < 0)
            hr = E_FAIL;
        for (int index = first; index < std::min(first + kTracksPerAlbum, tracks) && SUCCEEDED(hr); ++index) {
            std::int64_t id = -1;
            hr = store.ImportDidl(albumFolder, nullptr, MakeMusicTrackObject(LocalTrack(index, media)).get(), &id);
        }
        const bool last = first + kTracksPerAlbum >= tracks;
        if (SUCCEEDED(hr) && (album % kAlbumsPerTransaction == kAlbumsPerTransaction - 1 || last))
            hr = store.CommitTransaction();
    }
    if (FAILED(hr))
        store.RollbackTransaction();
    return SUCCEEDED(hr);
}

} // namespace

bool BuildMusicLibraryFiles(const std::string& dataFolder, const std::string& mediaFolder, int tracks)
{
    const std::string tone = dataFolder + "tone.mp3";
    const std::string cover = dataFolder + "cover.jpg";
    if (!test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 -c:a libmp3lame -b:a "
                                 "128k '"
                                 + tone + "'")
        || !test_support::RunFfmpeg("-f lavfi -i color=c=0x3060a0:s=300x300 -frames:v 1 '" + cover + "'")) {
        std::fputs("the tone or the cover could not be made with ffmpeg\n", stderr);
        return false;
    }
    const std::wstring media = Utf8ToWide(mediaFolder);
    for (int index = 0; index < tracks; ++index) {
        if (!LinkTrackFiles(LocalTrack(index, media), tone, cover)) {
            std::fprintf(stderr, "the files of track %d could not be linked\n", index);
            return false;
        }
    }
    MediaStore* store = test_support::OpenLibrary(Utf8ToWide(dataFolder));
    const std::int64_t music = store ? dms_test::ImportSharedContainer(*store, L"Music") : -1;
    if (music < 0 || !ImportTracksInFolders(*store, music, tracks, media)) {
        std::fputs("the library could not be built\n", stderr);
        return false;
    }
    // A scan ends by making the pictures of the folders and categories it filed; a
    // library left without them would have its first edit in the program make them all.
    if (FAILED(store->BuildFolderArt())) {
        std::fputs("the library's folder pictures could not be made\n", stderr);
        return false;
    }
    return true;
}

}
