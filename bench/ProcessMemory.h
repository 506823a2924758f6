#pragma once
// The resident memory of running processes, read from /proc.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

// VmRSS of the process and all its descendants, in kilobytes; 0 when none is found.
long TreeRssKilobytes(pid_t root);

// One process of a tree: its name and resident memory in kilobytes, split into
// anonymous memory (heaps, stacks) and file pages (programs, libraries, mapped files),
// and its proportional share (each page divided by the processes that map it, so the
// libraries that several processes share are counted once over all of them).
struct ProcessRss {
    std::string name;
    long rss = 0;
    long anonymous = 0;
    long file = 0;
    long proportional = 0;
    // Processor time used so far, user and system.
    long cpuMilliseconds = 0;
    pid_t pid = 0;
};

// The process and its descendants, largest first.
std::vector<ProcessRss> TreeRss(pid_t root);

// The resident pages of the processes counted once however many of them map a page:
// the memory the processes hold together. Read from each process's page map, which
// names physical pages only to a privileged reader; -1 when it names none.
long DistinctResidentKilobytes(const std::vector<ProcessRss>& processes);

// Waits until the process and its descendants have been idle for the window: together
// they used less than the allowance of processor time in it (a process that started
// within it counts with all its time). Looks once a second; false when they were not
// idle within the limit.
bool AwaitTreeIdle(pid_t root, std::chrono::seconds window, std::chrono::milliseconds allowance,
                   std::chrono::seconds limit);
}
