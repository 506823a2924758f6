/*
 * Answers whether a folder has a visible subfolder, from the thread's last answer where that still
 * holds and else from a new listing. The folder is opened and its state read on each call, and the
 * kept answer serves only when both path and state match. An answer is kept only if the folder's
 * times are old enough to reveal a later change.
 */
#include "medialib/folders/VisibleSubfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>

#include "platform/com/UniqueFd.h"
#include "platform/fs/UniqueDir.h"
#include "platform/text/Utf.h"

namespace {

// The folder's identity and last change: a changed entry list moves its times.
struct FolderState {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FolderState& other) const
    {
        return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec
            && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct LastAnswer {
    std::string folder;
    FolderState state;
    bool hasSubfolder = false;
};

// A folder changed within the last second may change again without its times
// moving (file times tick coarsely), so its answer is not kept.
bool SettledSince(const struct stat& status)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // With now at 100 s, a time of 98 counts as settled and 99 does not, so at least one full
    // second has passed.
    const auto before = [&now](const timespec& time) { return time.tv_sec < now.tv_sec - 1; };
    return before(status.st_mtim) && before(status.st_ctim);
}

// One answer per thread, so no lock is needed.
thread_local LastAnswer lastAnswer;

bool ListForVisibleSubfolder(int folderFd)
{
    // The directory stream closes its descriptor, while the caller still owns folderFd and fstatat
    // below needs it, so the stream gets a duplicate.
    UniqueFd listFd(::dup(folderFd));
    if (!listFd)
        return false;
    const UniqueDir directory(::fdopendir(listFd.Get()));
    if (!directory)
        return false;
    // The listing owns the descriptor now.
    listFd.Release();
    while (const dirent* entry = ::readdir(directory.get())) {
        if (entry->d_name[0] == '.')
            continue;
        if (entry->d_type == DT_DIR)
            return true;
        // Some file systems do not report a type in the entry; only then is the extra fstatat paid
        // for.
        if (entry->d_type != DT_UNKNOWN)
            continue;
        struct stat status {};
        if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
            return true;
    }
    return false;
}

} // namespace

bool HasVisibleSubfolder(std::wstring_view folder)
{
    const std::string path = WideToUtf8(folder);
    const UniqueFd folderFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!folderFd || ::fstat(folderFd.Get(), &status) != 0)
        return false;
    // Taken before the listing, so a change made meanwhile does not get stored as the state the
    // answer belongs to.
    const FolderState state{status.st_dev, status.st_ino, status.st_mtim, status.st_ctim};
    if (lastAnswer.folder == path && lastAnswer.state == state)
        return lastAnswer.hasSubfolder;
    const bool answer = ListForVisibleSubfolder(folderFd.Get());
    lastAnswer = SettledSince(status) ? LastAnswer{path, state, answer} : LastAnswer{};
    return answer;
}
