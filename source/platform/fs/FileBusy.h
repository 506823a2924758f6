#pragma once
// Whether another program is still writing a file. Windows refuses to open such a
// file for shared reading; Linux opens it, so readers ask here first and try the
// file again later rather than read it half-written.
#include <string_view>

enum class FileBusyTest {
    // A read lease: refused while any process holds the file open for writing.
    // Where leases are not permitted, the recent-write rule decides.
    Lease,
    // Only the rule: a file written in the last 2 seconds is busy.
    RecentWrite,
};

// The test every later call uses (process-wide; Lease by default). Tests choose
// RecentWrite to run the rule where leases would work.
void SetFileBusyTest(FileBusyTest test);

// True while the file is busy; false also when it cannot be opened.
bool IsFileBusy(std::wstring_view path);

// The same for a descriptor of the file opened read-only (a lease needs one).
// The lease is held only for the test: a writer that opens the file meanwhile
// waits for microseconds, and SIGIO, which the kernel sends the lease holder on
// such an open, is ignored when nothing else handles it.
bool IsOpenFileBusy(int descriptor);
