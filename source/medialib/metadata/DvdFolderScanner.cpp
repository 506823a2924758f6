/*
 * Walks folder trees, decides for each folder whether it holds media and of what kind, and hands
 * the media folders to the store. ScanFolder does the scan: it recurses depth first, merges the
 * kinds of files and subfolders into one type, and returns an outcome that the parent folder
 * counts in its own verdict. Record then writes a folder and updates the progress text. FolderType
 * is a separate, read-only walk that stops at the first answer. The progress texts are guarded by
 * progressLock_, but markedFolders_ has no lock, so folders must be marked before a scan runs.
 */
#include "medialib/metadata/DvdFolderScanner.h"

#include <new>
#include <utility>

#include "common/MediaFileTypes.h"
#include "common/TraceLog.h"
#include "idl/MediaScanPathType.h"
#include "medialib/folders/FolderWalk.h"
#include "medialib/metadata/MediaHostHooks.h"
#include "medialib/metadata/ScanMediaType.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/com/AsciiCase.h"
#include "platform/text/Utf.h"

namespace {

// The folder as the walk takes it: UTF-8, without a trailing "/" unless it is "/".
std::string WalkPath(std::wstring_view folder)
{
    std::string path = WideToUtf8(folder);
    // "/media/dvd//" becomes "/media/dvd". IsVideoTsFolder depends on this, as a trailing slash
    // would leave it an empty last name.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsVideoTsFolder(const std::string& folder)
{
    const std::size_t slash = folder.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(folder) : std::string_view(folder).substr(slash + 1);
    return EqualsIgnoringAsciiCase(name, "VIDEO_TS");
}

// The type a folder takes from its first file with a code.
int FileType(int code)
{
    switch (code) {
    case stypeAudio:
        return msptMusic;
    case stypeVideo:
    case stypeCDImg:
        return msptMovie;
    case stypePicture:
        return msptPicture;
    default:
        return msptNotDetermined;
    }
}

// A folder's type after one more file with a code.
int MergeFile(int type, int code)
{
    // The result depends on the order of the files: film, picture, song goes movie, picture,
    // music, while film, song, picture ends as mixed.
    if (type == msptNotDetermined)
        return FileType(code);
    const bool audio = code == stypeAudio;
    const bool movie = code == stypeVideo || code == stypeCDImg;
    if (type == msptMusic && movie)
        return msptMixed;
    if (type == msptMovie && audio)
        return msptMixed;
    if (type == msptMovie && code == stypePicture)
        return msptPicture;
    if (type == msptPicture && audio)
        return msptMusic;
    // What is left keeps its type: music with a picture, a picture with a film, and mixed with
    // whatever follows.
    return type;
}

// A folder's type after one more media subfolder.
int MergeSubfolder(int type, int subfolder)
{
    if (type == msptNotDetermined)
        return subfolder;
    const bool mixedOrMusic = subfolder == msptMixed || subfolder == msptMusic;
    // Stricter than MergeFile: a picture file leaves a music folder as music, but a picture
    // subfolder makes it mixed.
    if (type == msptMusic && (subfolder == msptMixed || subfolder == msptMovie || subfolder == msptPicture))
        return msptMixed;
    if (type == msptMovie && mixedOrMusic)
        return msptMixed;
    if (type == msptMovie && subfolder == msptPicture)
        return msptPicture;
    if (type == msptPicture && mixedOrMusic)
        return msptMixed;
    return type;
}

// More than 60 %: the share in single precision against 0.6 in double, so that six of
// ten (0.6f, a little above 0.6) is enough.
bool MostOf(std::size_t part, std::size_t whole)
{
    // The test for zero guards the division and makes an empty whole fail. Three of five passes,
    // four of seven (about 0.57) does not.
    return whole > 0 && static_cast<float>(part) / static_cast<float>(whole) > 0.6;
}

} // namespace

// The list is wrapped in a function, so the drives are asked for at each ScanAllDrives and not
// once at construction.
DvdFolderScanner::DvdFolderScanner() : DvdFolderScanner([] { return ListDrives(); })
{}

DvdFolderScanner::DvdFolderScanner(DriveSource drives) : drives_(std::move(drives))
{}

void DvdFolderScanner::MarkFolder(std::wstring_view folder)
{
    // Goes through WalkPath so that the stored form matches the paths IsMarked looks up during a
    // walk.
    markedFolders_.AddPath(Utf8ToWide(WalkPath(folder)));
}

void DvdFolderScanner::ScanAllDrives(const std::atomic<int>& cancel)
{
    const std::wstring none;
    SetProgress(&none, &none);
    for (const Drive& drive : drives_()) {
        // Scan's result is not looked at below, so the flag is read again here; otherwise a
        // cancelled run would still move the scanning text on to the next drives.
        if (cancel.load() != 0)
            return;
        if (drive.kind != DriveKind::Fixed || drive.mountPoint.empty())
            continue;
        const std::wstring mountPoint = Utf8ToWide(drive.mountPoint);
        SetProgress(&mountPoint, nullptr);
        int type = msptNotDetermined;
        Scan(cancel, mountPoint, true, &type);
    }
}

void DvdFolderScanner::ScanDrive(const std::atomic<int>& cancel, std::wstring_view mountPoint)
{
    const std::wstring scanning(mountPoint);
    const std::wstring none;
    SetProgress(&scanning, &none);
    int type = msptNotDetermined;
    Scan(cancel, mountPoint, true, &type);
}

void DvdFolderScanner::GetProgressStrings(std::wstring* scanning, std::wstring* found) const
{
    const std::lock_guard<std::mutex> lock(progressLock_);
    if (scanning)
        *scanning = scanning_;
    if (found)
        *found = found_;
}

bool DvdFolderScanner::Scan(const std::atomic<int>& cancel, std::wstring_view folder, bool addSelf, int* type)
{
    *type = msptNotDetermined;
    try {
        FolderWalk walk(cancel);
        // The type is merged in place while the walk runs, so it has a meaning for the caller only
        // when the result is true.
        return ScanFolder(walk, WalkPath(folder), addSelf, *type) == Outcome::Media;
    } catch (const std::bad_alloc&) {
        GetTraceLog().Error1(E_OUTOFMEMORY, L"Failed to scan folder", std::wstring(folder).c_str());
        return false;
    }
}

int DvdFolderScanner::FolderMediaType(std::wstring_view folder)
{
    try {
        // The walk needs a flag, and this one stays zero: the call cannot be cancelled.
        const std::atomic<int> never{0};
        FolderWalk walk(never);
        return FolderType(walk, WalkPath(folder));
    } catch (const std::bad_alloc&) {
        return msptNotDetermined;
    }
}

bool DvdFolderScanner::IsMarked(const std::string& folder) const
{
    return PathTree::Lookup(markedFolders_.Root(), Utf8ToWide(folder), false, true, false) != nullptr;
}

DvdFolderScanner::Outcome DvdFolderScanner::ScanFolder(FolderWalk& walk, const std::string& folder, bool addSelf,
                                                       int& type)
{
    type = msptNotDetermined;
    // Tested before the folder is entered, so nothing below it is visited. As NotMedia, not Empty,
    // it still counts against the media share of its parent.
    if (IsMarked(folder))
        return Outcome::NotMedia;
    if (IsVideoTsFolder(folder)) {
        type = msptMovie;
        return Outcome::Media;
    }
    FolderWalk::Listing listing;
    // A folder that cannot be entered is Empty, which the parent leaves out of its count. There is
    // no Leave on this path because Enter did not succeed.
    if (!walk.Enter(folder, listing))
        return walk.Cancelled() ? Outcome::NotMedia : Outcome::Empty;

    MediaHostHooks* hooks = GetMediaHostHooks();
    std::size_t counted = 0;
    std::size_t mediaFiles = 0;
    for (const std::string& name : listing.files) {
        if (walk.Cancelled())
            break;
        const std::wstring path = Utf8ToWide(FolderWalk::Child(folder, name));
        int code = ClassifyFileExtension(path);
        // Skipped before the count, so a companion picture neither makes a folder media nor lowers
        // the share of its media files.
        if (code == stypePicture && IsCompanionPicture(path))
            continue;
        // A file the hook turns down stays in the count as a non-media file. Without hooks the
        // extension alone decides.
        if (code != stypeNil && hooks && !hooks->IsPlayableFile(path.c_str()))
            code = stypeNil;
        ++counted;
        if (code != stypeNil) {
            ++mediaFiles;
            type = MergeFile(type, code);
        }
    }

    std::vector<std::pair<std::string, int>> found;
    std::size_t subfolders = 0;
    for (const std::string& name : listing.folders) {
        if (walk.Cancelled())
            break;
        const std::string path = FolderWalk::Child(folder, name);
        int subfolderType = msptNotDetermined;
        // Subfolders never record themselves; this folder first decides whether it will stand for
        // them. A subfolder that is not media has by then recorded its own finds.
        const Outcome outcome = ScanFolder(walk, path, false, subfolderType);
        if (outcome == Outcome::Empty)
            continue;
        ++subfolders;
        if (outcome == Outcome::Media) {
            found.emplace_back(path, subfolderType);
            type = MergeSubfolder(type, subfolderType);
        }
    }
    // Pairs with Enter. The loops above leave with break, not return, so that this line is reached
    // after a cancel too.
    walk.Leave();
    if (walk.Cancelled())
        return Outcome::NotMedia;
    if (counted == 0 && subfolders == 0)
        return Outcome::Empty;

    // Either enough files are media, whatever the mix, or there are fewer than five files and
    // enough subfolders are media of one kind. Two text files beside five subfolders, four of them
    // music, make a music folder; if one of the four held films, the type would be mixed and the
    // four would be recorded one by one.
    const bool media = (mediaFiles > 0 && MostOf(mediaFiles, counted))
        || (counted < 5 && MostOf(found.size(), subfolders) && type != msptMixed);
    if (!media) {
        for (const auto& [path, subfolderType] : found)
            Record(path, subfolderType);
        return Outcome::NotMedia;
    }
    if (addSelf)
        Record(folder, type);
    return Outcome::Media;
}

int DvdFolderScanner::FolderType(FolderWalk& walk, const std::string& folder) const
{
    if (IsMarked(folder))
        return msptPicture;
    if (IsVideoTsFolder(folder))
        return msptMovie;
    FolderWalk::Listing listing;
    if (!walk.Enter(folder, listing))
        return msptNotDetermined;
    int type = msptNotDetermined;
    for (const std::string& name : listing.files) {
        const int fileType = GetScanMediaType(Utf8ToWide(FolderWalk::Child(folder, name)));
        if (fileType == msptNotDetermined)
            continue;
        if (type != msptNotDetermined && fileType != type) {
            type = msptMixed;
            break;
        }
        type = fileType;
    }
    // Subfolders matter only when no file gave a type, and the first one with a type ends the
    // loop.
    for (std::size_t i = 0; type == msptNotDetermined && i < listing.folders.size(); ++i)
        type = FolderType(walk, FolderWalk::Child(folder, listing.folders[i]));
    walk.Leave();
    return type;
}

void DvdFolderScanner::Record(const std::string& folder, int type)
{
    MediaStore* store = GetMediaStore(0);
    if (!store)
        return;
    const std::wstring path = Utf8ToWide(folder);
    const MediaScanRecord record{path, type, msptNotDetermined, L"", L"", 1, L""};
    BOOL changed = FALSE;
    const HRESULT hr = store->SetScanFolder(record, TRUE, &changed);
    if (FAILED(hr)) {
        GetTraceLog().Error1(hr, L"Failed to record found media folder", path.c_str());
        return;
    }
    // The found text moves only when the store reports a change, not for each folder that is met
    // again.
    if (changed)
        SetProgress(nullptr, &path);
}

void DvdFolderScanner::SetProgress(const std::wstring* scanning, const std::wstring* found)
{
    const std::lock_guard<std::mutex> lock(progressLock_);
    if (scanning)
        scanning_ = *scanning;
    if (found)
        found_ = *found;
}
