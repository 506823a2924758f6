#pragma once
// The changes the monitor keeps until their files have settled, in ascending id
// order, mirrored in the user's registry under the product key + "\FileQueue" so
// that a restart loses none: "id" (8 bytes, low word first) holds the last id
// given, and each change has a subkey named by its id in 16 upper-case hexadecimal
// digits with "n" (the path; the old one of a rename), "nn" (the new path of a
// rename only) and "t" (the kind). Registry failures leave the list as the only
// record. The caller holds Lock() around every call but Load and WriteMirror.
//
// Store only queues the mirror write: the completion thread stores every change, and
// a registry write per change makes it too slow to keep up with the kernel's event
// queue. WriteMirror writes what was stored since, outside the lock; a change removed
// before its write is never written, so a taken change has no subkey left.
#include "common/FileQueue.h"
#include "platform/com/HResult.h"

#include <mutex>
#include <string>
#include <vector>

struct PendingChange {
    ULONGLONG id = 0;
    std::wstring path;
    std::wstring newPath;
    FileChangeType kind = fctModify;
    // When the change was last looked at (milliseconds, wrapping); not mirrored.
    DWORD tick = 0;
};

// The kind as the log names it: "Modify", "New   ", "Delete", "Rename", "Import".
const wchar_t* FileChangeKindName(LONG kind);

// The subkey name of an id: 16 upper-case hexadecimal digits.
std::wstring PendingChangeKeyName(ULONGLONG id);

// The milliseconds clock of the settling rule, the current clock's time cut to 32 bits.
DWORD SettleTick();

class PendingChanges {
public:
    // Reads the mirror (creating its key when missing): the counter and every
    // change, each with a fresh tick, in id order.
    void Load();
    // Gives the change the next id and a tick 5000 ms in the past, appends and mirrors it.
    void Store(PendingChange change);
    // Removes the change at the index and its subkey (or its queued write).
    void Remove(std::size_t index);
    // Writes the changes stored since the last call and the counter. Takes the lock
    // to collect them; call it from the one thread that also removes changes.
    void WriteMirror();

    std::vector<PendingChange>& List() { return list_; }
    ULONGLONG Counter() const { return counter_; }
    std::mutex& Lock() { return lock_; }

private:
    std::mutex lock_;
    std::vector<PendingChange> list_;
    std::vector<PendingChange> unwritten_;
    ULONGLONG counter_ = 0;
};
