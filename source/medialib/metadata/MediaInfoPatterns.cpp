/*
 * Derives metadata from where a file lies and what it is called, as its scan folder prescribes.
 * PatternForClass picks a class and hands over to ApplyFileNamePattern, which applies the
 * directory segments, then the file-name pattern, then the defaults. These steps write into the
 * same record, so their order decides which value stays: a default that applies overwrites what
 * tags or patterns gave.
 */
#include <string>

#include "idl/MediaScanPathType.h"
#include "medialib/art/FolderArt.h"
#include "medialib/folders/VisibleSubfolder.h"
#include "medialib/metadata/FileNamePattern.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ScanFolderPatterns.h"
#include "medialib/metadata/TagText.h"
#include "medialib/store/paths/PathSplit.h"

namespace {

std::wstring_view FolderName(std::wstring_view folder)
{
    // "/m/Jazz" gives "Jazz", and a text without a slash is returned whole. A trailing slash would
    // give an empty name.
    const size_t slash = folder.rfind(L'/');
    return slash == std::wstring_view::npos ? folder : folder.substr(slash + 1);
}

// Each segment from the last to the first against the file's folder and the folders
// above it, outwards.
void ApplyDirectoryPattern(const std::wstring& fileFolder, ScanFolderPatterns* scanFolder, MediaInfo* info,
                           std::wstring_view artFolder)
{
    std::wstring folder = fileFolder;
    // With two segments and the folder "/m/Artist/Album", the last segment is matched against
    // "Album" and the first against "Artist".
    for (auto segment = scanFolder->segments.rbegin(); segment != scanFolder->segments.rend(); ++segment) {
        const std::wstring name(FolderName(folder));
        if (segment->letter)
            FolderArt::ImportFolderPicture(scanFolder->scanType, folder, name, segment->letter, artFolder);
        FileNamePattern::Apply(segment->text, name, scanFolder->scanType, info);
        std::wstring parent;
        // At the top of the path the loop ends, and the segments still left are not applied.
        if (!ParentFolder(folder, parent))
            break;
        folder = std::move(parent);
    }
}

void ReplaceNames(std::vector<std::wstring>& list, std::wstring_view names)
{
    // The list is emptied before the names are split, so names must not view a string held in the
    // list itself.
    list.clear();
    SplitNameList(names, list);
}

void ApplyDefaults(ScanFolderPatterns* scanFolder, MediaInfo* info)
{
    scanFolder->ParseDefaults();
    const int scanType = scanFolder->scanType;
    // A default applies only when it is not empty and suits the scan type: the genre is left alone
    // for pictures and the album for movies, while the year further down has no such condition.
    if (!scanFolder->defaultGenre.empty() && scanType != msptPicture)
        info->genre = scanFolder->defaultGenre;
    if (!scanFolder->defaultAlbum.empty() && scanType != msptMovie)
        info->album = scanFolder->defaultAlbum;
    if (scanType == msptMusic || scanType == msptOtherAudio || scanType == msptMusicVideo) {
        if (!scanFolder->defaultArtist.empty())
            ReplaceNames(info->artists, scanFolder->defaultArtist);
    }
    if (scanType == msptMovie) {
        if (!scanFolder->defaultActor.empty())
            ReplaceNames(info->actors, scanFolder->defaultActor);
        if (!scanFolder->defaultDirector.empty())
            ReplaceNames(info->directors, scanFolder->defaultDirector);
        if (!scanFolder->defaultRating.empty())
            info->rating = scanFolder->defaultRating;
    }
    if (!scanFolder->defaultYear.empty()) {
        info->date = scanFolder->defaultYear;
        CompleteTagDate(info->date);
    }
}

const wchar_t* ClassForPattern(int mediaType, int movieSet, int scanType)
{
    // Null means that the media type has no class in this kind of scan folder, and PatternForClass
    // then changes nothing. Media type 2, for example, gives the movie class under msptMovie but
    // null under msptMusic.
    switch (mediaType) {
    case 1:
        if (scanType == msptMusic)
            return L"object.item.audioItem.musicTrack";
        if (scanType == msptOtherAudio)
            return L"object.item.audioItem";
        return nullptr;
    case 2:
        if (scanType == msptMovie)
            return L"object.item.videoItem.movie";
        if (scanType == msptMusicVideo)
            return L"object.item.videoItem.musicVideoClip";
        if (scanType == msptOtherVideo || scanType == msptPicture)
            return L"object.item.videoItem";
        return nullptr;
    case 3:
        if (scanType == msptMovie)
            return L"object.item.videoItem.movie.cdimg";
        if (scanType == msptMusicVideo)
            return L"object.item.videoItem.musicVideoClip.cdimg";
        if (scanType == msptOtherVideo)
            return L"object.item.videoItem.cdimg";
        return nullptr;
    case 4:
        // The range test depends on the numeric order of the scan types from msptMovie to
        // msptPicture.
        return movieSet && scanType >= msptMovie && scanType <= msptPicture ? L"object.container.movieSet" : nullptr;
    case 5:
        return scanType == msptPicture ? L"object.item.imageItem" : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

void MediaInfo::ApplyFileNamePattern(std::wstring_view path, int dvdFolder, ScanFolderPatterns* scanFolder,
                                     MediaInfo* info, std::wstring_view artFolder)
{
    if (!scanFolder || scanFolder->scanType == msptMixed)
        return;
    const PathParts parts = SplitPath(path);
    if (!scanFolder->segments.empty()) {
        std::wstring fileFolder = parts.folder;
        // Without its trailing slash the folder has a last segment for FolderName to return. The
        // size test keeps the root "/" from becoming empty.
        if (fileFolder.size() > 1 && fileFolder.back() == L'/')
            fileFolder.pop_back();
        // A folder with visible subfolders gets no directory pattern unless the path stands for a
        // DVD. The file-name pattern and the defaults below apply either way.
        if (dvdFolder || !HasVisibleSubfolder(fileFolder))
            ApplyDirectoryPattern(fileFolder, scanFolder, info, artFolder);
    }
    FileNamePattern::Apply(scanFolder->fileNamePattern, parts.name, scanFolder->scanType, info);
    ApplyDefaults(scanFolder, info);
}

void MediaInfo::PatternForClass(std::wstring_view path, int dvdFolder, int mediaType, int movieSet,
                                ScanFolderPatterns* scanFolder, MediaInfo* info, std::wstring_view artFolder)
{
    if (!scanFolder)
        return;
    const wchar_t* upnpClass = ClassForPattern(mediaType, movieSet, scanFolder->scanType);
    if (!upnpClass)
        return;
    // This replaces an explicit class that the record already had.
    info->upnpClass = upnpClass;
    ApplyFileNamePattern(path, dvdFolder, scanFolder, info, artFolder);
}
