// The monitor's pending changes: the filter every notification passes, and the
// settling pass of the worker.
#include "LumaroFileChangeMonitor/FileChangeMonitor.h"

#include "common/TraceLog.h"
#include "common/TraceSwitch.h"
#include "medialib/art/ImageTypes.h"
#include "platform/fs/FileBusy.h"
#include "platform/text/Utf.h"

#include <sys/stat.h>

namespace {

constexpr DWORD kSettleTime = 5000;

// What a path names now: nothing, a directory or something else.
enum class PathKind { Missing, Directory, Other };

// Follows symbolic links. Any failure of stat counts as Missing, a denied access as well as an
// absent file.
PathKind KindOf(const std::wstring& path)
{
    struct stat info {};
    if (stat(WideToUtf8(path).c_str(), &info) != 0) {
        return PathKind::Missing;
    }
    return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::Other;
}

// Goes by the name alone. Text from the first '?' on is cut off, so "/a/b.jpg?x=1.2" is judged by
// ".jpg"; in "/a.b/cover" the last dot (index 2) lies before the last slash (index 4), so there is
// no extension.
bool IsPictureFile(std::wstring_view path)
{
    path = path.substr(0, path.find(L'?'));
    const std::size_t slash = path.rfind(L'/');
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring_view::npos || (slash != std::wstring_view::npos && dot < slash)) {
        return false;
    }
    return IsPictureExtension(path.substr(dot)) != 0;
}

} // namespace

void FileChangeMonitor::AddFileChange(const std::wstring& path, const std::wstring& newPath, FileChangeType kind)
{
    if (TraceVerbose) {
        const std::wstring text = std::wstring(L"AddFileChange: ") + FileChangeKindName(kind) + L" ";
        GetTraceLog().Info2(text.c_str(), path.c_str());
    }
    // Changes in the Images folder pass even with monitoring off or inside the data folder;
    // elsewhere either condition drops them.
    const bool inImages = context_.IsInImagesFolder(path);
    if ((monitoring_ == 0 || context_.IsInDataFolder(path)) && !inImages) {
        return;
    }
    switch (kind) {
    case fctRename:
        // For a rename into the Images folder one picture name is enough: "cover.tmp" to
        // "cover.jpg" passes, while a directory does not.
        if (context_.IsInImagesFolder(newPath)) {
            if (KindOf(newPath) == PathKind::Directory || (!IsPictureFile(path) && !IsPictureFile(newPath))) {
                return;
            }
        } else if (!context_.IsInScanFolderForRename(path)) {
            return;
        }
        break;
    case fctDelete:
        // The path no longer exists, so only its name and place can be tested.
        if (inImages ? !IsPictureFile(path) : !context_.IsInScanFolder(path)) {
            return;
        }
        break;
    case fctModify:
    case fctNew:
        // Outside the Images folder a new directory is kept, but a modified one is dropped.
        if (inImages) {
            if (KindOf(path) == PathKind::Directory || !IsPictureFile(path)) {
                return;
            }
        } else if (!context_.IsInScanFolder(path) || (kind == fctModify && KindOf(path) == PathKind::Directory)) {
            return;
        }
        break;
    default:
        return;
    }
    // Taken only after the filter, so its stat calls do not hold up the worker. Store replaces the
    // zero id and tick.
    std::lock_guard guard(pending_.Lock());
    pending_.Store({0, path, kind == fctRename ? newPath : std::wstring(), kind, 0});
}

// Walks the list from the oldest change and returns the first that is ready. One that is not ready
// does not block those behind it: with a busy file at index 0 and a delete at index 1, the delete
// is taken.
bool FileChangeMonitor::TakeSettledChange(PendingChange& taken)
{
    std::lock_guard guard(pending_.Lock());
    auto& list = pending_.List();
    const DWORD now = SettleTick();
    for (std::size_t index = 0; index < list.size();) {
        PendingChange& change = list[index];
        const std::wstring text = std::wstring(L"Process file change: ") + FileChangeKindName(change.kind) + L" ";
        GetTraceLog().Info2(text.c_str(), change.path.c_str());
        bool take = change.kind == fctDelete;
        // The new file is already gone, so the change is discarded. The index stays, because the
        // next change has moved into its place.
        if (!take && change.kind == fctNew && KindOf(change.path) == PathKind::Missing) {
            pending_.Remove(index);
            continue;
        }
        if (!take && now - change.tick < kSettleTime) {
            take = true;
        }
        if (!take) {
            // After a rename the file is found under its new name. Only an existing non-directory
            // is probed for being busy; a missing path or a directory is taken.
            const std::wstring& test = change.kind == fctRename ? change.newPath : change.path;
            if (KindOf(test) != PathKind::Other || !IsFileBusy(test)) {
                take = true;
            } else {
                change.tick = now;
            }
        }
        if (take) {
            // Copied before Remove, which invalidates the reference into the list.
            taken = change;
            pending_.Remove(index);
            return true;
        }
        ++index;
    }
    return false;
}
