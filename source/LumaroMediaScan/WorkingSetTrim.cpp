#include "LumaroMediaScan/WorkingSetTrim.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool trimmable = false;
    std::size_t residentKilobytes = 0;
};

// The first line of a mapping's block: "start-end perms offset device inode [path]".
bool ParseMappingLine(const std::string& line, Mapping* mapping)
{
    unsigned long long start = 0;
    unsigned long long end = 0;
    char permissions[8] = {};
    unsigned long long offset = 0;
    char device[32] = {};
    unsigned long long inode = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %31s %llu", &start, &end, permissions, &offset, device, &inode)
        != 6)
        return false;
    mapping->start = static_cast<std::uintptr_t>(start);
    mapping->end = static_cast<std::uintptr_t>(end);
    // A file's mapping that the process cannot write; its own pages are looked for below.
    mapping->trimmable = inode != 0 && permissions[1] != 'w';
    return true;
}

// The value in kilobytes of a "Name:   123 kB" line of the mapping's block.
std::size_t Kilobytes(const std::string& line)
{
    std::istringstream fields(line.substr(line.find(':') + 1));
    std::size_t value = 0;
    fields >> value;
    return value;
}

std::vector<Mapping> ReadMappings()
{
    std::vector<Mapping> mappings;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        Mapping mapping;
        if (!line.empty() && line.find(':') > line.find(' ') && ParseMappingLine(line, &mapping)) {
            mappings.push_back(mapping);
            continue;
        }
        if (mappings.empty())
            continue;
        Mapping& current = mappings.back();
        if (line.starts_with("Rss:")) {
            current.residentKilobytes = Kilobytes(line);
        } else if (line.starts_with("Anonymous:") && Kilobytes(line) != 0) {
            // Pages the process wrote: dropping them would lose what it wrote.
            current.trimmable = false;
        } else if ((line.starts_with("Swap:") || line.starts_with("Locked:")) && Kilobytes(line) != 0) {
            current.trimmable = false;
        }
    }
    return mappings;
}

} // namespace

std::size_t TrimFileWorkingSet()
{
    std::size_t trimmed = 0;
    for (const Mapping& mapping : ReadMappings()) {
        if (!mapping.trimmable || mapping.residentKilobytes == 0)
            continue;
        if (madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED) == 0)
            trimmed += mapping.residentKilobytes;
    }
    return trimmed;
}
