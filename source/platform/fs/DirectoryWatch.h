#pragma once
// Recursive directory watches over one inotify instance, delivered through a
// completion queue that one thread waits on (epoll over an eventfd and the inotify
// descriptor).
//
// A root is watched with every real directory below it on its own file system:
// symbolic links, other devices, hidden directories and the skipped folder are not
// entered. The root's ancestors are watched for moves of the root's own path.
// Events become NotifyRecords with full paths: create 1, delete 2, close after
// writing and attribute change 3, a move inside the watched tree 4 then 5, a move
// out 2, a move in 1. A new directory is watched and then walked, every entry found
// reported as added. A move whose other half does not follow within about 100 ms is
// a move out.
//
// A root on a network share is polled instead: another machine's changes there raise no
// kernel event, so its tree is walked at the poll interval and the differences from the
// last walk become the same records (create 1, delete 2, a file's new size or time 3).
//
// Reads complete through the queue: a packet with the root's key, the caller's
// request pointer and the byte count written (0 after the kernel queue overflowed).
// A root that was deleted or moved, or whose new directory could not be watched,
// delivers the records it has and then fails its next read. Closing a root
// completes its pending read with ERROR_OPERATION_ABORTED.
#include "platform/com/HResult.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;

struct WatchPacket {
    std::uintptr_t key = 0;
    void* request = nullptr;
    DWORD bytes = 0;
    // 0, or why the read failed.
    DWORD error = 0;
};

class DirectoryWatchQueue {
public:
    // Creates the instance, the eventfd and the epoll set; false in `error` when one
    // of them cannot be had (its Windows error number).
    static std::unique_ptr<DirectoryWatchQueue> Create(DWORD& error);
    ~DirectoryWatchQueue();
    DirectoryWatchQueue(const DirectoryWatchQueue&) = delete;
    DirectoryWatchQueue& operator=(const DirectoryWatchQueue&) = delete;

    // A folder whose tree is never entered (the data folder); roots may lie in it.
    void SetSkippedFolder(const std::string& folder);
    // Called, outside every lock, with the path of an event whose name is not
    // valid UTF-8; the event itself is dropped.
    void SetDroppedNameHandler(std::function<void(const std::string&)> handler);

    // How often the trees of polled roots are walked (a minute unless set); the walks
    // run on the thread that waits, outside the queue's lock.
    void SetPollInterval(std::chrono::milliseconds interval);

    // Watches `root` (an existing directory, no trailing "/") and its tree; the
    // walk runs on the calling thread. 0 and the root's id in `rootId`, or
    // ERROR_BAD_PATHNAME (not a directory), ERROR_NO_SYSTEM_RESOURCES (the watch
    // budget ran out; nothing stays watched) or another error.
    DWORD OpenRoot(const std::string& root, std::uintptr_t key, int& rootId);
    // Ends the root's watches; a pending read completes as cancelled.
    void CloseRoot(int rootId);
    // Arms one read into `buffer`. 0, or the error of a root that failed (the
    // read is then not armed). One read per root at a time.
    DWORD Read(int rootId, void* request, BYTE* buffer, DWORD length);

    // Posts a packet of its own; a waiter wakes at once.
    bool Post(std::uintptr_t key, void* request, DWORD bytes);
    // Blocks until the next packet (false after `milliseconds` when not negative);
    // reads and maps the kernel's events meanwhile.
    bool Wait(WatchPacket& packet, int milliseconds = -1);

    // Test hooks: the next events read are an overflow; adding a watch fails with
    // ENOSPC once `count` directories are watched (a negative count lifts it).
    void InjectOverflow();
    void FailWatchesAfter(int count);
    // Test hook: roots opened after it are polled as a network share's are.
    void PollEveryRoot();
    // How many directories are watched (roots' trees and ancestors).
    std::size_t WatchCount() const;

private:
    struct State;
    explicit DirectoryWatchQueue(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
