/*
 * Walks a tree into a map from path to state and derives change records from two such maps. The
 * walk keeps the folders still to be listed on a stack of its own, and the order in which it lists
 * them does not matter, as the map sorts by path. SnapshotChanges relies on that sorting for the
 * order of its records.
 */
#include "platform/fs/TreeSnapshot.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

// Nanoseconds count too, so a second write within the same second can still show.
bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool SnapshotTree(const std::string& root, dev_t device, const std::string& skipped, TreeSnapshot* snapshot)
{
    snapshot->clear();
    std::vector<std::string> pending{root};
    bool rootListed = false;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        DIR* listing = opendir(folder.c_str());
        if (listing == nullptr) {
            // A folder below the root may have gone since it was listed; its own entry then stays,
            // without contents.
            if (folder == root)
                return false;
            continue;
        }
        rootListed = true;
        while (const dirent* item = readdir(listing)) {
            const std::string_view name = item->d_name;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + "/" + std::string(name);
            struct stat info {};
            if (lstat(path.c_str(), &info) != 0)
                continue;
            const bool isFolder = S_ISDIR(info.st_mode);
            // Recorded before the test below, so hidden folders, other mounts and the skipped
            // folder are listed though not entered; the path is also moved away there.
            snapshot->emplace(path, TreeEntryState{isFolder, info.st_size, info.st_mtim});
            if (isFolder && name[0] != '.' && info.st_dev == device && path != skipped)
                pending.push_back(std::move(path));
        }
        closedir(listing);
    }
    return rootListed;
}

std::vector<std::pair<DWORD, std::string>> SnapshotChanges(const TreeSnapshot& before, const TreeSnapshot& after)
{
    std::vector<std::pair<DWORD, std::string>> removed;
    std::vector<std::pair<DWORD, std::string>> changes;
    for (const auto& [path, state] : before) {
        const auto now = after.find(path);
        // An entry that changed its kind is removed here and added again below.
        if (now == after.end() || now->second.folder != state.folder)
            removed.emplace_back(FILE_ACTION_REMOVED, path);
    }
    // Paths sort a folder before what it holds: reversed, what a folder held goes first.
    changes.assign(removed.rbegin(), removed.rend());
    for (const auto& [path, state] : after) {
        const auto was = before.find(path);
        if (was == before.end() || was->second.folder != state.folder)
            changes.emplace_back(FILE_ACTION_ADDED, path);
        else if (!state.folder && (was->second.size != state.size || !SameTime(was->second.modified, state.modified)))
            changes.emplace_back(FILE_ACTION_MODIFIED, path);
    }
    return changes;
}
