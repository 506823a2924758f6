/*
 * Measures process trees from the text and binary files under /proc. TreeRss is the base: it takes
 * one pass over all processes, then keeps those whose chain of parents leads to the root.
 * TreeRssKilobytes sums its result, and AwaitTreeIdle calls it repeatedly to compare processor
 * times across a sliding window. DistinctResidentKilobytes works on a list such as TreeRss returns
 * and merges the processes' physical page numbers in a set, so shared pages count once. Processes
 * may start or end during a pass, so a file that cannot be read leaves its values at their
 * defaults.
 */
#include "ProcessMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

// Returns the number after the field's name, or -1 when the line holds another field, which keeps
// a missing field apart from a true 0. atol skips the blanks and stops at the unit: "VmRSS:   1234
// kB" gives 1234.
long StatusKilobytes(const std::string& line, const char* field)
{
    return line.starts_with(field) ? std::atol(line.c_str() + std::char_traits<char>::length(field)) : -1;
}

// User and system time from /proc/<pid>/stat: the 14th and 15th fields, counted
// after the command name's closing parenthesis (the name may hold blanks).
long CpuMilliseconds(const std::filesystem::path& processFolder)
{
    std::ifstream stat(processFolder / "stat");
    std::string line;
    std::getline(stat, line);
    // The last parenthesis is sought, since the name may itself contain one. A process that has
    // ended leaves the line empty and counts as 0.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    // Skipping the parenthesis and the blank after it puts the stream at field 3, where the loop
    // starts counting.
    std::istringstream fields(line.substr(nameEnd + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14)
            ticks += std::atol(field.c_str());
    }
    // Ticks to milliseconds: at 100 ticks a second, 250 ticks are 2500. Multiplying first keeps
    // the fractions of a second.
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// Adds the physical page numbers of the process's resident pages to the set; false when
// its page map cannot be read.
bool AddResidentPages(pid_t pid, std::set<std::uint64_t>& pages)
{
    constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
    constexpr std::uint64_t kPageNumber = (std::uint64_t{1} << 55) - 1;
    const std::string folder = "/proc/" + std::to_string(pid);
    const int pageMap = open((folder + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pageMap < 0)
        return false;
    const long pageSize = sysconf(_SC_PAGESIZE);
    std::ifstream maps(folder + "/maps");
    // The map is read in chunks: a reserved mapping may span terabytes of address space.
    std::vector<std::uint64_t> entries(4096);
    for (std::string line; std::getline(maps, line);) {
        if (line.ends_with("[vsyscall]"))
            continue;
        // A line starts with its address range in hexadecimal, the end exclusive. With 4096-byte
        // pages, 00400000-00452000 becomes pages 0x400 up to 0x452, 82 in all.
        const std::uint64_t start = std::strtoull(line.c_str(), nullptr, 16) / pageSize;
        const std::uint64_t end = std::strtoull(line.c_str() + line.find('-') + 1, nullptr, 16) / pageSize;
        for (std::uint64_t page = start; page < end; page += entries.size()) {
            const std::uint64_t count = std::min<std::uint64_t>(entries.size(), end - page);
            // The page map holds one 8-byte entry per virtual page, so the page number times 8 is
            // the file offset.
            const ssize_t bytes = pread(pageMap, entries.data(), count * sizeof(std::uint64_t),
                                        static_cast<off_t>(page * sizeof(std::uint64_t)));
            // Gives up on this mapping only; the remaining ones are still read.
            if (bytes <= 0)
                break;
            // A read may return less than was asked, so the bytes received set the bound; entries
            // beyond them are left over from an earlier chunk.
            for (ssize_t index = 0; index < bytes / static_cast<ssize_t>(sizeof(std::uint64_t)); ++index) {
                if (entries[index] & kPresent)
                    pages.insert(entries[index] & kPageNumber);
            }
        }
    }
    close(pageMap);
    return true;
}

} // namespace

// One unreadable process makes the whole result -1, since a total without it would look valid but
// be too small.
long DistinctResidentKilobytes(const std::vector<ProcessRss>& processes)
{
    std::set<std::uint64_t> pages;
    for (const ProcessRss& process : processes) {
        if (!AddResidentPages(process.pid, pages))
            return -1;
    }
    // An unprivileged reader sees every page number as 0.
    pages.erase(0);
    if (pages.empty())
        return -1;
    return static_cast<long>(pages.size() * (sysconf(_SC_PAGESIZE) / 1024));
}

// Parents are recorded for all processes before any chain is followed, because the directory may
// list a child ahead of its parent.
std::vector<ProcessRss> TreeRss(pid_t root)
{
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, ProcessRss> processes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream status(entry.path() / "status");
        const pid_t pid = std::atoi(name.c_str());
        ProcessRss process;
        // Kernel threads and zombies have no VmRSS line, so they stay out of the result, though
        // their parent links are kept.
        bool resident = false;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("Name:"))
                process.name = line.substr(line.find_first_not_of(" \t", 5));
            else if (line.starts_with("PPid:"))
                parents[pid] = std::atoi(line.c_str() + 5);
            else if (const long rss = StatusKilobytes(line, "VmRSS:"); rss >= 0) {
                process.rss = rss;
                resident = true;
            } else if (const long anonymous = StatusKilobytes(line, "RssAnon:"); anonymous >= 0)
                process.anonymous = anonymous;
            else if (const long file = StatusKilobytes(line, "RssFile:"); file >= 0)
                process.file += file;
            else if (const long shared = StatusKilobytes(line, "RssShmem:"); shared >= 0)
                process.file += shared;
        }
        std::ifstream rollup(entry.path() / "smaps_rollup");
        // Where this file cannot be read, the proportional share stays 0. The colon in the field
        // name keeps lines such as "Pss_Anon:" from matching.
        for (std::string line; std::getline(rollup, line);) {
            if (const long proportional = StatusKilobytes(line, "Pss:"); proportional >= 0)
                process.proportional = proportional;
        }
        process.pid = pid;
        process.cpuMilliseconds = CpuMilliseconds(entry.path());
        if (resident)
            processes[pid] = process;
    }
    std::vector<ProcessRss> tree;
    for (const auto& [pid, process] : processes) {
        // Climbs from the process itself, so the root is included. The climb ends without a match
        // at process 1 or at a parent that was not recorded.
        for (pid_t up = pid; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up == root) {
                tree.push_back(process);
                break;
            }
        }
    }
    std::sort(tree.begin(), tree.end(), [](const ProcessRss& a, const ProcessRss& b) { return a.rss > b.rss; });
    return tree;
}

// Pages shared by several processes are counted once for each of them here, unlike in
// DistinctResidentKilobytes.
long TreeRssKilobytes(pid_t root)
{
    long total = 0;
    for (const ProcessRss& process : TreeRss(root))
        total += process.rss;
    return total;
}

// Success needs a sample at least a window old, so a limit no longer than the window always ends
// in false.
bool AwaitTreeIdle(pid_t root, std::chrono::seconds window, std::chrono::milliseconds allowance,
                   std::chrono::seconds limit)
{
    using Clock = std::chrono::steady_clock;
    struct Sample {
        Clock::time_point at;
        std::map<pid_t, long> cpu;
    };
    const Clock::time_point end = Clock::now() + limit;
    std::deque<Sample> samples;
    while (Clock::now() < end) {
        Sample now{Clock::now(), {}};
        for (const ProcessRss& process : TreeRss(root))
            now.cpu[process.pid] = process.cpuMilliseconds;
        // Drops the oldest sample while the next one is old enough too, leaving the newest that
        // spans the window in front. With a window of 5 seconds and samples from second 0 on,
        // second 6 drops sample 0 and compares with sample 1.
        while (samples.size() > 1 && now.at - samples[1].at >= window)
            samples.pop_front();
        if (!samples.empty() && now.at - samples.front().at >= window) {
            long used = 0;
            // Goes through the processes alive now; one that ended since the older sample
            // contributes nothing.
            for (const auto& [pid, cpu] : now.cpu) {
                const auto before = samples.front().cpu.find(pid);
                used += cpu - (before == samples.front().cpu.end() ? 0 : before->second);
            }
            if (used < allowance.count())
                return true;
        }
        samples.push_back(std::move(now));
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return false;
}
}
