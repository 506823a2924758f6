#pragma once
// The lock that shows a process is running: an open-file-description lock on a file,
// held for the life of the object. The kernel lets it go when the process ends, so a
// reader never takes a dead process (or a reused process id) for a live one.
#include "platform/com/UniqueFd.h"

#include <string>

#include <sys/types.h>

class FileLock {
public:
    // Opens or makes the file with the mode and takes the lock; false with the last
    // error set when another process (or another lock in this one) holds it.
    bool Acquire(const std::string& path, mode_t mode);
    void Release() { descriptor_.Reset(); }

private:
    UniqueFd descriptor_;
};

// True while a lock on the file is held.
bool IsFileLocked(const std::string& path);
