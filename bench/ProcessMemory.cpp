#include "ProcessMemory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace bench {

namespace {

long StatusKilobytes(const std::string& line, const char* field)
{
    return line.starts_with(field) ? std::atol(line.c_str() + std::char_traits<char>::length(field)) : -1;
}

} // namespace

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
        for (std::string line; std::getline(rollup, line);) {
            if (const long proportional = StatusKilobytes(line, "Pss:"); proportional >= 0)
                process.proportional = proportional;
        }
        if (resident)
            processes[pid] = process;
    }
    std::vector<ProcessRss> tree;
    for (const auto& [pid, process] : processes) {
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

long TreeRssKilobytes(pid_t root)
{
    long total = 0;
    for (const ProcessRss& process : TreeRss(root))
        total += process.rss;
    return total;
}
}
