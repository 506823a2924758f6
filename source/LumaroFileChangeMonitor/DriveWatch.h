#pragma once
// One watched root: its state machine, driven by the monitor's completion thread,
// and the dispatch of its notification records into the monitor.
//
// States: 0 new, 1 start requested, 5 reading, 2 stop requested, 3 closing. Start
// and Stop post the watch to the completion thread and wait for its done event
// (10 s and 5 s). A read that cannot be armed again drops the watch: the root is
// closed, Dropped() turns true, and the service thread frees it later.
#include "platform/com/HResult.h"
#include "platform/fs/DirectoryWatch.h"
#include "platform/kernel/Handle.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class FileChangeMonitor;

class DriveWatch {
public:
    // The notification buffer: one record of a 4096-byte path fits.
    static constexpr DWORD kBufferSize = 64 * 1024;

    DriveWatch(FileChangeMonitor& monitor, std::wstring root);
    ~DriveWatch();
    DriveWatch(const DriveWatch&) = delete;
    DriveWatch& operator=(const DriveWatch&) = delete;

    const std::wstring& Root() const { return root_; }
    // The root's id in the watch queue, once it is open.
    void Opened(int rootId) { rootId_ = rootId; }
    // The watch's last error: 0 once its first read is armed.
    DWORD Start(DirectoryWatchQueue& queue);
    // Whether the completion thread confirmed within the wait.
    bool Stop(DirectoryWatchQueue& queue);
    // On the completion thread, for every packet of this watch.
    void OnPacket(DirectoryWatchQueue& queue, const WatchPacket& packet);
    bool Dropped() const { return dropped_; }

    // Hands the records in the first `bytes` of `buffer` to AddFileChange. A
    // rename's old name that ends the records is moved to the buffer's start and
    // its length returned in `carried`, so that the next read completes the pair.
    void DispatchNotifications(BYTE* buffer, DWORD bytes, DWORD& carried);

private:
    enum State : DWORD { New = 0, StartRequested = 1, StopRequested = 2, Closing = 3, Reading = 5 };

    void Arm(DirectoryWatchQueue& queue);
    void Close(DirectoryWatchQueue& queue);

    FileChangeMonitor& monitor_;
    const std::wstring root_;
    int rootId_ = 0;
    bool open_ = true;
    bool readArmed_ = false;
    DWORD carried_ = 0;
    DWORD lastError_ = 0;
    State state_ = New;
    std::atomic<bool> dropped_{false};
    std::mutex lock_;
    UniqueHandle done_;
    std::vector<BYTE> buffer_;
};
