#include "ProcessMemory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace bench {

long TreeRssKilobytes(pid_t root)
{
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, long> rss;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream status(entry.path() / "status");
        const pid_t pid = std::atoi(name.c_str());
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("PPid:"))
                parents[pid] = std::atoi(line.c_str() + 5);
            else if (line.starts_with("VmRSS:"))
                rss[pid] = std::atol(line.c_str() + 6);
        }
    }
    long total = 0;
    for (const auto& [pid, kilobytes] : rss) {
        for (pid_t up = pid; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up == root) {
                total += kilobytes;
                break;
            }
        }
    }
    return total;
}

}
