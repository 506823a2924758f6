#pragma once
// Volumes that arrive and go. A thread polls the mount table for POLLPRI (the
// kernel's notice that it changed), lists the drives again and reports every mount
// point that came or went since the last list, with its kind. The mount table is
// injectable, as for ListDrives; tests that write their own call Notify.
//
// A disc with audio tracks has no file system and is never mounted: when the sources
// name the drives holding such discs, the watch also compares that list (every two
// seconds, the drives give no notice of a disc change) and reports each arrival and
// removal as a CD-ROM drive with its device node and no mount point.
//
// The window messages that carry such a notice: WM_DEVICECHANGE with
// DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and a DEV_BROADCAST_VOLUME, which
// names the mount point and the kind where the Windows record has a unit mask.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"
#include "platform/fs/Drives.h"
#include "platform/kernel/Handle.h"

#include <functional>
#include <mutex>
#include <vector>

constexpr DWORD DBT_DEVICEARRIVAL = 0x8000;
constexpr DWORD DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_VOLUME = 2;

struct DEV_BROADCAST_VOLUME {
    DWORD dbcv_size;
    DWORD dbcv_devicetype;
    DWORD dbcv_reserved;
    DriveKind dbcv_kind;
    // Zero-terminated.
    wchar_t dbcv_mountpoint[4096];
};

class MountWatch {
public:
    // Called on the watch's thread.
    using Notice = std::function<void(bool arrived, const Drive& drive)>;

    // Takes the current drives as the first list.
    MountWatch(DriveSources sources, Notice notice);
    // Ends the thread.
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

    // Starts the thread; false when the mount table or the thread cannot be had.
    bool Start();
    // Compares the drives again now, as if the table had changed.
    void Notify();

private:
    static DWORD ThreadProc(void* watch);
    void Compare();
    void CompareAudioDiscs();

    DriveSources sources_;
    Notice notice_;
    std::vector<Drive> drives_;
    std::vector<std::string> audioDiscs_;
    UniqueFd table_;
    UniqueFd wake_;
    UniqueFd stop_;
    UniqueHandle thread_;
};
