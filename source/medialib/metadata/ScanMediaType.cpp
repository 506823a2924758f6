/*
 * Sorts a file into music, movie, picture or not determined, from its extension, the host's
 * playability test and, for a picture, the files beside it.
 */
#include "medialib/metadata/ScanMediaType.h"

#include "platform/com/AsciiCase.h"
#include <new>
#include <string>
#include <vector>

#include "common/MediaFileTypes.h"
#include "idl/MediaScanPathType.h"
#include "medialib/metadata/MediaHostHooks.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/fs/CompanionFile.h"

int ClassifyFileExtension(std::wstring_view path)
{
    return static_cast<int>(MediaFileTypes::Lookup(SplitPath(path).extension));
}

int GetScanMediaType(std::wstring_view path)
{
    const int code = ClassifyFileExtension(path);
    if (code == stypeNil)
        return msptNotDetermined;
    MediaHostHooks* hooks = GetMediaHostHooks();
    // Without host hooks a file of a known type passes as playable.
    if (hooks && !hooks->IsPlayableFile(std::wstring(path).c_str()))
        return msptNotDetermined;
    switch (code) {
    case stypeAudio:
    case stypePlaylist:
        return msptMusic;
    case stypeVideo:
    case stypeCDImg:
    case stypeSubtitle:
        return msptMovie;
    case stypePicture:
        // A picture that belongs to a media file or a folder is not an item of its own.
        return IsCompanionPicture(path) ? msptNotDetermined : msptPicture;
    default:
        return msptNotDetermined;
    }
}

bool IsCompanionPicture(std::wstring_view path)
{
    try {
        const PathParts parts = SplitPath(path);
        if (EqualsIgnoringAsciiCase(parts.name, L"folder") && EqualsIgnoringAsciiCase(parts.extension, L".jpg"))
            return true;
        std::vector<std::wstring> names;
        // A picture sharing its stem with an audio file in the same folder, for example, is a
        // companion.
        FindFilesWithStem(parts.folder, parts.name, names);
        for (const std::wstring& name : names) {
            const int code = ClassifyFileExtension(name);
            // This relies on the order of the type codes: whatever lies from stypeAudio to
            // stypePlaylist makes the picture a companion.
            if (code >= static_cast<int>(stypeAudio) && code <= static_cast<int>(stypePlaylist))
                return true;
        }
        return false;
    } catch (const std::bad_alloc&) {
        // When memory runs out the picture counts as an ordinary one.
        return false;
    }
}
