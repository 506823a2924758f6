#include "LumaroFileChangeMonitor/DriveWatch.h"

#include "LumaroFileChangeMonitor/FileChangeMonitor.h"
#include "common/TraceLog.h"
#include "platform/fs/NotifyRecords.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

#include <cstring>

namespace {

constexpr DWORD kStartWait = 10000;
constexpr DWORD kStopWait = 5000;
constexpr std::size_t kHeaderSize = offsetof(FILE_NOTIFY_INFORMATION, FileName);

struct RecordView {
    DWORD next = 0;
    DWORD action = 0;
    std::wstring name;
};

// The record at `offset`, or false when it does not lie wholly in the first `bytes`.
bool ReadRecord(const BYTE* buffer, DWORD bytes, DWORD offset, RecordView& record)
{
    if (offset > bytes || bytes - offset < kHeaderSize) {
        return false;
    }
    DWORD header[3];
    std::memcpy(header, buffer + offset, sizeof header);
    if (header[2] > bytes - offset - kHeaderSize) {
        return false;
    }
    record.next = header[0];
    record.action = header[1];
    record.name.resize(header[2] / sizeof(wchar_t));
    std::memcpy(record.name.data(), buffer + offset + kHeaderSize, record.name.size() * sizeof(wchar_t));
    return true;
}

} // namespace

DriveWatch::DriveWatch(FileChangeMonitor& monitor, std::wstring root)
        : monitor_(monitor),
          root_(std::move(root)),
          done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          buffer_(kBufferSize)
{}

DriveWatch::~DriveWatch() = default;

DWORD DriveWatch::Start(DirectoryWatchQueue& queue)
{
    {
        std::lock_guard guard(lock_);
        state_ = StartRequested;
        queue.Post(reinterpret_cast<std::uintptr_t>(this), nullptr, 4);
    }
    WaitForSingleObject(done_.Get(), kStartWait);
    ResetEvent(done_.Get());
    std::lock_guard guard(lock_);
    return lastError_;
}

bool DriveWatch::Stop(DirectoryWatchQueue& queue)
{
    {
        std::lock_guard guard(lock_);
        state_ = StopRequested;
        if (!queue.Post(reinterpret_cast<std::uintptr_t>(this), nullptr, 4)) {
            return false;
        }
    }
    const bool confirmed = WaitForSingleObject(done_.Get(), kStopWait) == WAIT_OBJECT_0;
    ResetEvent(done_.Get());
    return confirmed;
}

void DriveWatch::Close(DirectoryWatchQueue& queue)
{
    if (open_) {
        queue.CloseRoot(rootId_);
        open_ = false;
    }
}

void DriveWatch::Arm(DirectoryWatchQueue& queue)
{
    const DWORD error = queue.Read(rootId_, this, buffer_.data() + carried_, kBufferSize - carried_);
    readArmed_ = error == 0;
    if (error == 0) {
        state_ = Reading;
        return;
    }
    lastError_ = error;
    GetTraceLog().ErrorInt(L"Watch dropped after a failed read, error ", static_cast<LONG>(error));
    Close(queue);
    dropped_ = true;
    monitor_.WatchDropped();
}

void DriveWatch::OnPacket(DirectoryWatchQueue& queue, const WatchPacket& packet)
{
    std::unique_lock guard(lock_);
    const bool isRead = packet.request == this;
    if (isRead) {
        readArmed_ = false;
    }
    switch (state_) {
    case StartRequested: {
        const DWORD error = queue.Read(rootId_, this, buffer_.data(), kBufferSize);
        readArmed_ = error == 0;
        lastError_ = error;
        if (error == 0) {
            state_ = Reading;
        }
        SetEvent(done_.Get());
        break;
    }
    case StopRequested:
    case Closing:
        Close(queue);
        state_ = Closing;
        if (!readArmed_) {
            SetEvent(done_.Get());
        }
        break;
    case Reading: {
        if (!isRead || dropped_) {
            break;
        }
        if (packet.error != 0) {
            Arm(queue);
            break;
        }
        if (packet.bytes == 0) {
            carried_ = 0;
            GetTraceLog().Info2(L"Change notifications were lost; importing ", root_.c_str());
            monitor_.RequestImport(root_);
        } else {
            const DWORD bytes = carried_ + packet.bytes;
            guard.unlock();
            DWORD carried = 0;
            DispatchNotifications(buffer_.data(), bytes, carried);
            guard.lock();
            carried_ = carried;
            if (state_ != Reading) {
                break;
            }
        }
        Arm(queue);
        break;
    }
    case New:
        break;
    }
}

void DriveWatch::DispatchNotifications(BYTE* buffer, DWORD bytes, DWORD& carried)
{
    carried = 0;
    RecordView record;
    for (DWORD offset = 0; ReadRecord(buffer, bytes, offset, record);) {
        const DWORD current = offset;
        offset = record.next == 0 ? bytes + 1 : offset + record.next;
        switch (record.action) {
        case FILE_ACTION_ADDED:
            monitor_.AddFileChange(record.name, L"", fctNew);
            break;
        case FILE_ACTION_REMOVED:
            monitor_.AddFileChange(record.name, L"", fctDelete);
            break;
        case FILE_ACTION_MODIFIED:
            monitor_.AddFileChange(record.name, L"", fctModify);
            break;
        case FILE_ACTION_RENAMED_OLD_NAME: {
            RecordView newName;
            if (record.next != 0 && ReadRecord(buffer, bytes, offset, newName)) {
                monitor_.AddFileChange(record.name, newName.name, fctRename);
                offset = newName.next == 0 ? bytes + 1 : offset + newName.next;
                break;
            }
            if (record.next == 0) {
                // The new name comes with the next read, written right after this record.
                const DWORD size = static_cast<DWORD>(NotifyRecordSize(record.name.size()));
                std::memmove(buffer, buffer + current, size);
                std::memcpy(buffer, &size, sizeof size);
                carried = size;
                return;
            }
            break;
        }
        default:
            GetTraceLog().ErrorInt(L"Unknown action ", static_cast<LONG>(record.action));
            break;
        }
    }
}
