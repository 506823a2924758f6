/*
 * Turns inotify events, and the periodic walks of polled roots, into packets that a waiting thread
 * collects. Events are read inside Wait: HandleEvent maps each to the roots it concerns, Append
 * queues a record per root, and CompleteRead writes queued records into the buffer of an armed
 * read and pushes a packet. So a root needs OpenRoot, then Read, then a thread in Wait, and a new
 * Read after each packet; changes met between reads stay queued on the root. One mutex guards the
 * shared state, while walks of polled roots and the dropped-name handler run outside it.
 */
#include "platform/fs/DirectoryWatch.h"

#include "platform/com/UniqueFd.h"
#include "platform/fs/MountTable.h"
#include "platform/fs/NotifyRecords.h"
#include "platform/fs/TreeSnapshot.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The same mask for every watch: one directory may be a tree directory of one root
// and an ancestor of another, and inotify keeps one mask per directory.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;
// How long the first half of a move is held before ExpireMoves treats it as a move out of the
// tree.
constexpr std::chrono::milliseconds kMoveWait{100};

// Adds the separator only where it is missing, so "/" and "m" give "/m" and not "//m".
std::string JoinPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// The character after the prefix must be a "/", so "/m/ab" is not below "/m/a" although it begins
// with it. The folder "/" already ends in its separator and is let through separately.
bool IsBelowOrSame(const std::string& path, const std::string& folder)
{
    return path == folder
        || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
            && (folder == "/" || path[folder.size()] == '/'));
}

} // namespace

// The state's parts live in a named namespace: the state is a member of the queue
// class, and fields of types from an unnamed namespace give it internal linkage.
namespace directory_watch {

using SteadyTime = std::chrono::steady_clock::time_point;

// What one watch descriptor stands for. A directory can serve two purposes at once: rootId is the
// root whose tree holds it (0 for none), and ancestorCount is how many roots it is an ancestor of.
// The watch may be dropped only when both are 0.
struct DirEntry {
    std::string path;
    int rootId = 0;
    int ancestorCount = 0;
};

// A read that waits for something to report. The buffer stays the caller's and is written to
// later, so it must remain valid until the packet with this request comes out of the queue.
struct PendingRead {
    void* request = nullptr;
    BYTE* buffer = nullptr;
    DWORD length = 0;
};

// One change with its full path, waiting in order for a read that has room for it.
struct Record {
    DWORD action;
    std::wstring name;
};

// A watched folder and what it still has to tell its reader. CompleteRead looks at an overflow
// first, then at the records, and at the failure last, so changes seen before a root was lost are
// still delivered.
struct Root {
    std::string path;
    std::uintptr_t key = 0;
    dev_t device = 0;
    std::vector<int> ancestorWds;
    std::deque<Record> records;
    std::optional<PendingRead> read;
    bool overflowed = false;
    DWORD failure = 0;
    // A polled root's last walk and when the next is due.
    bool polled = false;
    TreeSnapshot snapshot;
    SteadyTime nextPoll{};
};

// A polled root whose walk is due, as the waiting thread walks it outside the lock.
struct DueWalk {
    // The walk works on copies, since the root may be closed while the lock is free; FinishWalk
    // looks the id up again.
    int rootId = 0;
    std::string path;
    dev_t device = 0;
    bool listed = false;
    TreeSnapshot snapshot;
};

// The first half of a move, kept until its second half arrives or its time runs out.
struct HeldMove {
    std::uint32_t cookie = 0;
    std::string path;
    bool isDirectory = false;
    // 0 when the moved entry was seen only from an ancestor of some root and lay in no root's
    // tree.
    int treeRootId = 0;
    std::vector<int> ancestorOfRoots;
    SteadyTime deadline;
};

} // namespace directory_watch

using namespace directory_watch;

// Apart from the descriptors, which Wait also uses without it, the fields are guarded by lock. The
// methods do not take the lock themselves: the caller holds it, and locking again inside them
// would deadlock.
struct DirectoryWatchQueue::State {
    UniqueFd inotify;
    UniqueFd wake;
    UniqueFd epoll;
    mutable std::mutex lock;
    std::map<int, DirEntry> dirs;
    // The way back from a path to its descriptor, for tree directories. A directory watched only
    // as an ancestor is in dirs but not here, so the two maps must be changed together.
    std::map<std::string, int> treeDirs;
    std::map<int, Root> roots;
    // Ids begin at 1 because 0 means "no root" in DirEntry and HeldMove.
    int nextRootId = 1;
    std::deque<WatchPacket> ready;
    std::vector<HeldMove> held;
    std::string skipped;
    std::function<void(const std::string&)> droppedNameHandler;
    std::vector<std::string> droppedNames;
    bool injectOverflow = false;
    int failAfter = -1;
    std::chrono::milliseconds pollInterval{std::chrono::minutes(1)};
    bool pollEveryRoot = false;

    // The eventfd keeps a counter that stays readable until Wait drains it, so a wake sent while
    // no thread waits is not lost, and several in a row merge into one.
    void Wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(wake.Get(), &one, sizeof one);
    }

    void Push(const WatchPacket& packet)
    {
        ready.push_back(packet);
        Wake();
    }

    // The watch descriptor, or -errno.
    int AddWatch(const std::string& path)
    {
        // Compares the number of directories watched before the new one: with failAfter 3, three
        // watches succeed and the fourth is refused.
        if (failAfter >= 0 && dirs.size() >= static_cast<std::size_t>(failAfter)) {
            return -ENOSPC;
        }
        const int wd = inotify_add_watch(inotify.Get(), path.c_str(), kWatchMask);
        return wd >= 0 ? wd : -errno;
    }

    // Removing a watch makes the kernel queue an IN_IGNORED event for it. The entry is already
    // gone from dirs by then, so HandleEvent passes over that event.
    void DropWatch(int wd)
    {
        inotify_rm_watch(inotify.Get(), wd);
        dirs.erase(wd);
    }

    // Uses lstat, so a symbolic link to a directory counts as a link and is not entered. The
    // device comparison keeps the walk from crossing into another mounted file system.
    bool IsEnterable(const std::string& path, std::string_view name, dev_t device) const
    {
        struct stat info {};
        if (name.empty() || name[0] == '.' || lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return false;
        }
        return info.st_dev == device && path != skipped;
    }

    // Watches `folder` and every enterable directory below it for the root; with
    // `found`, every entry met is listed there. 0 or the errno that stopped it.
    int WatchTree(const std::string& folder, int rootId, dev_t device, std::vector<std::string>* found)
    {
        std::vector<std::string> pending{folder};
        while (!pending.empty()) {
            const std::string path = std::move(pending.back());
            pending.pop_back();
            // The watch is set before the folder is listed. In the other order, an entry created
            // between the two steps would be neither listed nor reported by an event.
            const int wd = AddWatch(path);
            // Running out of watches or memory ends the walk, as further folders would fail too.
            // Other errors, such as a folder that vanished or may not be read, cost just that
            // folder.
            if (wd == -ENOSPC || wd == -ENOMEM) {
                return -wd;
            }
            if (wd < 0) {
                continue;
            }
            // inotify returns the same descriptor for a directory already watched, so the entry
            // may exist as another root's ancestor. Only path and rootId are set, and its
            // ancestorCount survives.
            DirEntry& entry = dirs[wd];
            entry.path = path;
            entry.rootId = rootId;
            treeDirs[path] = wd;
            DIR* listing = opendir(path.c_str());
            if (listing == nullptr) {
                continue;
            }
            while (const dirent* item = readdir(listing)) {
                const std::string_view name = item->d_name;
                if (name == "." || name == "..") {
                    continue;
                }
                // An entry that its directory entry names as anything but a folder
                // (a file, a link) is never entered and costs no look at it.
                const bool maybeFolder = item->d_type == DT_DIR || item->d_type == DT_UNKNOWN;
                if (found == nullptr && !maybeFolder) {
                    continue;
                }
                std::string child = JoinPath(path, name);
                if (found != nullptr) {
                    found->push_back(child);
                }
                if (maybeFolder && IsEnterable(child, name, device)) {
                    pending.push_back(std::move(child));
                }
            }
            closedir(listing);
        }
        return 0;
    }

    // Ends the tree watches at and below `folder`.
    void ForgetTree(const std::string& folder)
    {
        auto it = treeDirs.lower_bound(folder);
        while (it != treeDirs.end() && IsBelowOrSame(it->first, folder)) {
            const int wd = it->second;
            it = treeDirs.erase(it);
            auto entry = dirs.find(wd);
            if (entry == dirs.end()) {
                continue;
            }
            // The directory leaves the tree, but its watch stays while some root still counts it
            // as an ancestor.
            entry->second.rootId = 0;
            if (entry->second.ancestorCount == 0) {
                DropWatch(wd);
            }
        }
    }

    // Gives the tree directories at and below `from` the paths below `to`.
    void MoveTree(const std::string& from, const std::string& to)
    {
        std::vector<std::pair<std::string, int>> moved;
        auto it = treeDirs.lower_bound(from);
        while (it != treeDirs.end() && IsBelowOrSame(it->first, from)) {
            // Moving "/m/a" to "/m/b" cuts the first 4 characters from "/m/a/x" and gives
            // "/m/b/x". The descriptor is kept, because an inotify watch follows the directory
            // itself and not its path.
            moved.emplace_back(to + it->first.substr(from.size()), it->second);
            it = treeDirs.erase(it);
        }
        for (auto& [path, wd] : moved) {
            dirs[wd].path = path;
            treeDirs[path] = wd;
        }
    }

    void Append(int rootId, DWORD action, const std::string& path)
    {
        auto root = roots.find(rootId);
        if (root == roots.end()) {
            return;
        }
        std::wstring name = Utf8ToWide(path);
        // A path that does not survive the trip to wide characters and back could not be opened by
        // the reader under the reported name. It is set aside for the handler, which Wait calls
        // once the lock is free.
        if (WideToUtf8(name) != path) {
            droppedNames.push_back(path);
            return;
        }
        root->second.records.push_back({action, std::move(name)});
    }

    // Keeps the first error. It does not end the root at once: queued records go out before a read
    // reports the failure.
    void Fail(int rootId, DWORD error)
    {
        auto root = roots.find(rootId);
        if (root != roots.end() && root->second.failure == 0) {
            root->second.failure = error;
        }
    }

    // Reports the entry and, for an enterable directory, also what it already holds: files put
    // there before the watch was in place raise no event. One created between the watch and the
    // listing is seen by both, so it can be reported as added twice.
    void AddedToTree(int rootId, const std::string& path, bool isDirectory)
    {
        Append(rootId, FILE_ACTION_ADDED, path);
        const auto root = roots.find(rootId);
        const std::size_t slash = path.rfind('/');
        if (!isDirectory || root == roots.end()
            || !IsEnterable(path, std::string_view(path).substr(slash + 1), root->second.device)) {
            return;
        }
        std::vector<std::string> found;
        const int error = WatchTree(path, rootId, root->second.device, &found);
        for (const std::string& entry : found) {
            Append(rootId, FILE_ACTION_ADDED, entry);
        }
        if (error != 0) {
            Fail(rootId, ERROR_NO_SYSTEM_RESOURCES);
        }
    }

    // A directory moved out of the tree still exists, so its watches stay alive in the kernel and
    // would go on reporting. ForgetTree ends them.
    void RemovedFromTree(int rootId, const std::string& path, bool isDirectory)
    {
        Append(rootId, FILE_ACTION_REMOVED, path);
        if (isDirectory) {
            ForgetTree(path);
        }
    }

    // The roots that lie at or below `path`, which an ancestor watch reported.
    std::vector<int> RootsBelow(const std::string& path) const
    {
        std::vector<int> below;
        for (const auto& [id, root] : roots) {
            if (IsBelowOrSame(root.path, path)) {
                below.push_back(id);
            }
        }
        return below;
    }

    // Decides what a complete move means to each root. Within one tree it is a rename, and a moved
    // directory's watches get new paths. From root 1's tree to root 2's it is a removal for 1 and
    // an addition for 2; where one side lies in no tree, only the other is told.
    void CompleteMove(const HeldMove& from, const DirEntry& target, const std::string& path, bool isDirectory)
    {
        // These roots lay at or below the moved folder, so their own paths no longer lead to them.
        // They get the rename of that folder and then fail.
        for (int rootId : from.ancestorOfRoots) {
            Append(rootId, FILE_ACTION_RENAMED_OLD_NAME, from.path);
            Append(rootId, FILE_ACTION_RENAMED_NEW_NAME, path);
            Fail(rootId, ERROR_FILE_NOT_FOUND);
        }
        if (from.treeRootId != 0 && from.treeRootId == target.rootId) {
            Append(from.treeRootId, FILE_ACTION_RENAMED_OLD_NAME, from.path);
            Append(from.treeRootId, FILE_ACTION_RENAMED_NEW_NAME, path);
            if (isDirectory) {
                MoveTree(from.path, path);
            }
            return;
        }
        if (from.treeRootId != 0) {
            RemovedFromTree(from.treeRootId, from.path, isDirectory);
        }
        if (target.rootId != 0) {
            AddedToTree(target.rootId, path, isDirectory);
        }
    }

    void ExpireMoves(SteadyTime now)
    {
        auto it = held.begin();
        while (it != held.end()) {
            if (it->deadline > now) {
                ++it;
                continue;
            }
            for (int rootId : it->ancestorOfRoots) {
                Append(rootId, FILE_ACTION_REMOVED, it->path);
                Fail(rootId, ERROR_FILE_NOT_FOUND);
            }
            if (it->treeRootId != 0) {
                RemovedFromTree(it->treeRootId, it->path, it->isDirectory);
            }
            it = held.erase(it);
        }
    }

    // After lost events the queued records no longer tell the full story, and a held move may have
    // lost its second half. Everything is dropped, and each root's next read completes with 0
    // bytes, which tells the reader to look at the folder afresh.
    void Overflow()
    {
        held.clear();
        for (auto& [id, root] : roots) {
            root.records.clear();
            root.overflowed = true;
        }
    }

    void HandleEvent(const inotify_event& event, SteadyTime now)
    {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            Overflow();
            return;
        }
        auto found = dirs.find(event.wd);
        if (found == dirs.end()) {
            return;
        }
        // A copy, because the steps below can erase this entry from dirs (CompleteMove may drop
        // watches) and still need its rootId afterwards.
        const DirEntry entry = found->second;
        // The kernel has already ended this watch, so only the two maps are tidied and no removal
        // is asked for.
        if ((event.mask & IN_IGNORED) != 0) {
            dirs.erase(found);
            treeDirs.erase(entry.path);
            if (entry.rootId != 0 && roots.at(entry.rootId).path == entry.path) {
                Fail(entry.rootId, ERROR_FILE_NOT_FOUND);
            }
            return;
        }
        // Matters only for a root's own folder. The deletion or move of a folder further down is
        // reported by name through its parent's watch.
        if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
            if (entry.rootId != 0 && roots.at(entry.rootId).path == entry.path) {
                Fail(entry.rootId, ERROR_FILE_NOT_FOUND);
            }
            return;
        }
        // An event without a name is about the watched directory itself, not about an entry in it.
        if (event.len == 0 || event.name[0] == '\0') {
            return;
        }
        const std::string path = JoinPath(entry.path, event.name);
        const bool isDirectory = (event.mask & IN_ISDIR) != 0;
        std::vector<int> ancestorOf;
        if (entry.ancestorCount > 0) {
            ancestorOf = RootsBelow(path);
        }
        // Nothing is reported yet: only the second half, which carries the same cookie, tells a
        // rename from a move out. Halves that touch no root are not kept.
        if ((event.mask & IN_MOVED_FROM) != 0) {
            if (entry.rootId != 0 || !ancestorOf.empty()) {
                held.push_back({event.cookie, path, isDirectory, entry.rootId, ancestorOf, now + kMoveWait});
            }
            return;
        }
        if ((event.mask & IN_MOVED_TO) != 0) {
            for (auto it = held.begin(); it != held.end(); ++it) {
                if (it->cookie == event.cookie) {
                    const HeldMove from = *it;
                    held.erase(it);
                    CompleteMove(from, entry, path, isDirectory);
                    return;
                }
            }
            // No held half matches, so the entry came from a place that is not watched, or its
            // first half has expired. For the tree it is new.
            if (entry.rootId != 0) {
                AddedToTree(entry.rootId, path, isDirectory);
            }
            return;
        }
        if ((event.mask & IN_DELETE) != 0) {
            for (int rootId : ancestorOf) {
                Fail(rootId, ERROR_FILE_NOT_FOUND);
            }
        }
        if (entry.rootId == 0) {
            return;
        }
        if ((event.mask & IN_CREATE) != 0) {
            AddedToTree(entry.rootId, path, isDirectory);
        } else if ((event.mask & IN_DELETE) != 0) {
            // Unlike a move out, this needs no ForgetTree: the kernel ends a deleted directory's
            // watch itself, and the IN_IGNORED that follows clears its entry.
            Append(entry.rootId, FILE_ACTION_REMOVED, path);
        } else if ((event.mask & (IN_CLOSE_WRITE | IN_ATTRIB)) != 0) {
            Append(entry.rootId, FILE_ACTION_MODIFIED, path);
        }
    }

    void ReadEvents(SteadyTime now)
    {
        // The kernel fills the buffer with whole events, which are read in place, hence the
        // alignment. The descriptor is non-blocking, so the loop ends with a failed read once the
        // queue is empty.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = read(inotify.Get(), buffer, sizeof buffer);
            if (length <= 0) {
                return;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                HandleEvent(*event, now);
                // len is the size of the name field with its padding, not the length of the name.
                // A 16-byte header with a len of 16 puts the next event 32 bytes on.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // Completes the root's armed read when it has something to say.
    void CompleteRead(Root& root)
    {
        if (!root.read) {
            return;
        }
        WatchPacket packet{root.key, root.read->request, 0, 0};
        // Reported with 0 bytes. Records gathered since the overflow stay queued for the next
        // read.
        if (root.overflowed) {
            root.overflowed = false;
        } else if (!root.records.empty()) {
            NotifyRecordWriter writer(root.read->buffer, root.read->length);
            // Records that do not fit stay in the queue, in order, for the next read.
            while (!root.records.empty() && writer.Append(root.records.front().action, root.records.front().name)) {
                root.records.pop_front();
            }
            // Not even the first record fitted. Keeping it would stall each later read of that
            // size, so the records are dropped and the packet's 0 bytes read as an overflow does.
            if (writer.Used() == 0) {
                root.records.clear();
            }
            packet.bytes = static_cast<DWORD>(writer.Used());
        } else if (root.failure != 0) {
            packet.error = root.failure;
        } else {
            // Nothing to report: the read stays armed, and a later pass of Wait tries again.
            return;
        }
        root.read.reset();
        Push(packet);
    }

    void CloseRoot(int rootId)
    {
        auto found = roots.find(rootId);
        if (found == roots.end()) {
            return;
        }
        Root& root = found->second;
        // Goes by the owner of each directory and not by path, since another root may lie inside
        // this one and keeps its watches.
        for (auto it = treeDirs.begin(); it != treeDirs.end();) {
            auto entry = dirs.find(it->second);
            if (entry == dirs.end() || entry->second.rootId != rootId) {
                ++it;
                continue;
            }
            entry->second.rootId = 0;
            if (entry->second.ancestorCount == 0) {
                DropWatch(it->second);
            }
            it = treeDirs.erase(it);
        }
        for (int wd : root.ancestorWds) {
            auto entry = dirs.find(wd);
            if (entry != dirs.end() && --entry->second.ancestorCount == 0 && entry->second.rootId == 0) {
                DropWatch(wd);
            }
        }
        if (root.read) {
            Push({root.key, root.read->request, 0, ERROR_OPERATION_ABORTED});
        }
        // A held move can concern several roots, so it stays in the list and only loses its
        // references to this one.
        for (HeldMove& move : held) {
            if (move.treeRootId == rootId) {
                move.treeRootId = 0;
            }
            std::erase(move.ancestorOfRoots, rootId);
        }
        roots.erase(found);
    }

    // Milliseconds until the first polled root's walk is due, or -1 for none.
    int UntilNextPoll(SteadyTime now) const
    {
        int wait = -1;
        for (const auto& [id, root] : roots) {
            if (!root.polled)
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(root.nextPoll - now);
            // The cast cuts off fractions, so 1 is added: with 0.4 ms left a timeout of 0 would
            // make Wait spin until the walk is due, and 2.7 ms becomes 3.
            const int milliseconds = static_cast<int>(std::max<long long>(0, left.count()) + 1);
            wait = wait < 0 ? milliseconds : std::min(wait, milliseconds);
        }
        return wait;
    }

    std::vector<DueWalk> DueWalks(SteadyTime now) const
    {
        std::vector<DueWalk> due;
        for (const auto& [id, root] : roots) {
            if (root.polled && root.nextPoll <= now)
                due.push_back({id, root.path, root.device, false, {}});
        }
        return due;
    }

    // A walk's differences from the root's last one become its records; a root that
    // could no longer be listed fails.
    void FinishWalk(DueWalk& walk, SteadyTime now)
    {
        // The root may have been closed while its tree was walked without the lock; the result is
        // then dropped.
        auto found = roots.find(walk.rootId);
        if (found == roots.end())
            return;
        Root& root = found->second;
        // Counted from the end of the walk, so one that takes longer than the interval is not due
        // again at once.
        root.nextPoll = now + pollInterval;
        if (!walk.listed) {
            Fail(walk.rootId, ERROR_FILE_NOT_FOUND);
            return;
        }
        for (const auto& [action, path] : SnapshotChanges(root.snapshot, walk.snapshot))
            Append(walk.rootId, action, path);
        root.snapshot = std::move(walk.snapshot);
    }

    void CompleteReads()
    {
        for (auto& [id, root] : roots) {
            CompleteRead(root);
        }
    }
};

DirectoryWatchQueue::DirectoryWatchQueue(std::unique_ptr<State> state) : state_(std::move(state))
{}

// Defined here because the header only declares State, and unique_ptr needs the full type to
// delete it.
DirectoryWatchQueue::~DirectoryWatchQueue() = default;

std::unique_ptr<DirectoryWatchQueue> DirectoryWatchQueue::Create(DWORD& error)
{
    auto state = std::make_unique<State>();
    state->inotify.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    state->wake.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    state->epoll.Reset(epoll_create1(EPOLL_CLOEXEC));
    if (!state->inotify || !state->wake || !state->epoll) {
        // EMFILE stands for the process's descriptor limit as well as the user's limit on inotify
        // instances.
        error = errno == EMFILE ? ERROR_NO_SYSTEM_RESOURCES : Win32ErrorFromErrno(errno);
        return nullptr;
    }
    for (const int descriptor : {state->inotify.Get(), state->wake.Get()}) {
        epoll_event interest{};
        interest.events = EPOLLIN;
        interest.data.fd = descriptor;
        if (epoll_ctl(state->epoll.Get(), EPOLL_CTL_ADD, descriptor, &interest) != 0) {
            error = Win32ErrorFromErrno(errno);
            return nullptr;
        }
    }
    error = 0;
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<DirectoryWatchQueue>(new DirectoryWatchQueue(std::move(state)));
}

// Compared as a whole string with the paths met in a walk, so it must be spelled as they are,
// without a trailing "/". Directories already watched are not dropped.
void DirectoryWatchQueue::SetSkippedFolder(const std::string& folder)
{
    std::lock_guard guard(state_->lock);
    state_->skipped = folder;
}

void DirectoryWatchQueue::SetDroppedNameHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard guard(state_->lock);
    state_->droppedNameHandler = std::move(handler);
}

DWORD DirectoryWatchQueue::OpenRoot(const std::string& root, std::uintptr_t key, int& rootId)
{
    struct stat info {};
    if (stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return ERROR_BAD_PATHNAME;
    }
    std::lock_guard guard(state_->lock);
    State& state = *state_;
    const int id = state.nextRootId++;
    Root& record = state.roots[id];
    record.path = root;
    record.key = key;
    record.device = info.st_dev;
    record.polled = state.pollEveryRoot || IsOnNetworkShare(root, ReadMountTable());
    int error = 0;
    if (record.polled) {
        // The first walk is the baseline for later comparisons, so what the tree holds now is not
        // reported as added.
        SnapshotTree(root, info.st_dev, state.skipped, &record.snapshot);
        record.nextPoll = std::chrono::steady_clock::now() + state.pollInterval;
    } else {
        error = state.WatchTree(root, id, info.st_dev, nullptr);
    }
    // Climbs one folder at a time: "/m/a" leads to "/m" and then to "/", where it stops. Polled
    // roots get these watches too. An ancestor that cannot be watched is passed over unless
    // watches or memory ran out.
    for (std::string ancestor = root; error == 0 && ancestor != "/";) {
        const std::size_t slash = ancestor.rfind('/');
        ancestor = slash == 0 ? std::string("/") : ancestor.substr(0, slash);
        const int wd = state.AddWatch(ancestor);
        if (wd == -ENOSPC || wd == -ENOMEM) {
            error = -wd;
        } else if (wd >= 0) {
            DirEntry& entry = state.dirs[wd];
            entry.path = ancestor;
            ++entry.ancestorCount;
            record.ancestorWds.push_back(wd);
        }
    }
    if (error != 0) {
        // Undoes the watches already set and removes the root, so record must not be used after
        // this.
        state.CloseRoot(id);
        return error == ENOSPC ? ERROR_NO_SYSTEM_RESOURCES : ERROR_NOT_ENOUGH_MEMORY;
    }
    rootId = id;
    return 0;
}

void DirectoryWatchQueue::CloseRoot(int rootId)
{
    std::lock_guard guard(state_->lock);
    state_->CloseRoot(rootId);
}

DWORD DirectoryWatchQueue::Read(int rootId, void* request, BYTE* buffer, DWORD length)
{
    std::lock_guard guard(state_->lock);
    auto root = state_->roots.find(rootId);
    if (root == state_->roots.end()) {
        return ERROR_INVALID_HANDLE;
    }
    Root& record = root->second;
    // A lost root refuses the read only once its overflow and records have been delivered; no
    // packet follows for a refused read.
    if (!record.overflowed && record.records.empty() && record.failure != 0) {
        return record.failure;
    }
    record.read = PendingRead{request, buffer, length};
    // Changes that came in between two reads complete this one at once. Otherwise a later pass of
    // Wait does it.
    state_->CompleteRead(record);
    return 0;
}

bool DirectoryWatchQueue::Post(std::uintptr_t key, void* request, DWORD bytes)
{
    std::lock_guard guard(state_->lock);
    state_->Push({key, request, bytes, 0});
    return true;
}

// Each pass hands out a queued packet if there is one, and otherwise sleeps, gathers changes and
// completes reads. The queue is checked before the time limit, so with 0 milliseconds a packet
// already queued is returned but no kernel events are read.
bool DirectoryWatchQueue::Wait(WatchPacket& packet, int milliseconds)
{
    State& state = *state_;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard guard(state.lock);
            if (!state.ready.empty()) {
                packet = state.ready.front();
                state.ready.pop_front();
                return true;
            }
            if (milliseconds >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    return false;
                }
                timeout = static_cast<int>(left.count());
            }
            // The sleep is cut short for the earliest held move, since no event announces that its
            // second half will not come.
            for (const HeldMove& move : state.held) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    move.deadline - std::chrono::steady_clock::now());
                const int wait = static_cast<int>(std::max<long long>(0, left.count()) + 1);
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
            }
            if (const int poll = state.UntilNextPoll(std::chrono::steady_clock::now()); poll >= 0)
                timeout = timeout < 0 ? poll : std::min(timeout, poll);
        }
        epoll_event events[2];
        epoll_wait(state.epoll.Get(), events, 2, timeout);
        std::uint64_t count = 0;
        // Resets the eventfd's counter; left as it is, it would make each later epoll_wait return
        // at once. Being non-blocking, the read returns directly when nobody woke the queue.
        [[maybe_unused]] auto drained = read(state.wake.Get(), &count, sizeof count);
        std::vector<DueWalk> walks;
        std::string skipped;
        {
            std::lock_guard guard(state.lock);
            walks = state.DueWalks(std::chrono::steady_clock::now());
            skipped = state.skipped;
        }
        // A walk over a network share can take long, so it runs without the lock, and other
        // threads can still post, read and close roots meanwhile.
        for (DueWalk& walk : walks)
            walk.listed = SnapshotTree(walk.path, walk.device, skipped, &walk.snapshot);
        std::vector<std::string> dropped;
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard guard(state.lock);
            const SteadyTime now = std::chrono::steady_clock::now();
            for (DueWalk& walk : walks)
                state.FinishWalk(walk, now);
            if (state.injectOverflow) {
                state.injectOverflow = false;
                state.Overflow();
            }
            // The order matters: events are read before moves expire, so a second half already
            // waiting in the kernel's queue still finds its first. Reads are completed last, so
            // the changes of one pass can share a buffer.
            state.ReadEvents(now);
            state.ExpireMoves(now);
            state.CompleteReads();
            dropped.swap(state.droppedNames);
            handler = state.droppedNameHandler;
        }
        // Called without the lock, so the handler may itself use the queue.
        for (const std::string& path : dropped) {
            if (handler) {
                handler(path);
            }
        }
    }
}

// Only sets a flag; the waiting thread, woken here, carries out the overflow on its next pass.
void DirectoryWatchQueue::InjectOverflow()
{
    std::lock_guard guard(state_->lock);
    state_->injectOverflow = true;
    state_->Wake();
}

// A walk already scheduled keeps its time; the new interval counts from the next walk or the next
// root opened.
void DirectoryWatchQueue::SetPollInterval(std::chrono::milliseconds interval)
{
    std::lock_guard guard(state_->lock);
    state_->pollInterval = interval;
}

void DirectoryWatchQueue::PollEveryRoot()
{
    std::lock_guard guard(state_->lock);
    state_->pollEveryRoot = true;
}

void DirectoryWatchQueue::FailWatchesAfter(int count)
{
    std::lock_guard guard(state_->lock);
    state_->failAfter = count;
}

// A directory that is both in a tree and an ancestor has one descriptor and counts once.
std::size_t DirectoryWatchQueue::WatchCount() const
{
    std::lock_guard guard(state_->lock);
    return state_->dirs.size();
}
