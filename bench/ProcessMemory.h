#pragma once
// The resident memory of running processes, read from /proc.
#include <sys/types.h>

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
};

// The process and its descendants, largest first.
std::vector<ProcessRss> TreeRss(pid_t root);
}
