#include "LumaroMediaScan/ImportCompanions.h"

#include "LumaroMediaScan/ScanTimes.h"
#include "common/MediaFileTypes.h"
#include "medialib/art/ImageTypes.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/com/AsciiCase.h"
#include "platform/fs/CompanionFile.h"
#include "platform/text/Utf.h"

#include <sys/stat.h>

#include <vector>

namespace {

// A companion that cannot be read for its time counts as written later.
bool WrittenAfter(const std::wstring& path, const std::wstring& storedWriteTime)
{
    struct stat status {};
    if (::stat(WideToUtf8(path).c_str(), &status) != 0)
        return true;
    return FormatWriteTime(status.st_mtim) > storedWriteTime;
}

bool TakesPictureOfItsName(DWORD suffixType)
{
    return suffixType == stypeAudio || suffixType == stypeVideo || suffixType == stypeCDImg
        || suffixType == stypePlaylist;
}

} // namespace

bool CompanionsMayChangeImport(const std::wstring& mediaPath, DWORD suffixType, bool artFromArtFolder,
                               const std::wstring& storedWriteTime)
{
    const PathParts parts = SplitPath(mediaPath);
    // Every file of the media file's name with any extension, in any case: one look at
    // the folder's kept listing answers for the side-car and the pictures alike, and
    // only names that can count (not the media file's own) cost a look at the file.
    const bool picturesCount = !artFromArtFolder && TakesPictureOfItsName(suffixType);
    const auto counts = [picturesCount](std::wstring_view name) {
        const std::wstring extension = SplitPath(name).extension;
        return EqualsIgnoringAsciiCase(extension, L".mmd") || (picturesCount && IsPictureExtension(extension));
    };
    std::vector<std::wstring> names;
    FindFilesWithStem(parts.folder, parts.name, names, counts);
    for (const std::wstring& name : names) {
        if (EqualsIgnoringAsciiCase(SplitPath(name).extension, L".mmd")
            || WrittenAfter(parts.folder + name, storedWriteTime))
            return true;
    }
    std::wstring folderPicture;
    return !artFromArtFolder && suffixType == stypeAudio
        && FindCompanionFile(parts.folder, L"folder.jpg", folderPicture)
        && WrittenAfter(folderPicture, storedWriteTime);
}
