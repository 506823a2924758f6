#include "MachineLoad.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace bench {

double LoadAverage()
{
    double average[1] = {0};
    return getloadavg(average, 1) == 1 ? average[0] : -1;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::map<std::string, double> CpuSecondsByThreadName()
{
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::map<std::string, double> seconds;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream file(task.path() / "stat");
        const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // "tid (name) state ..." with utime and stime the 14th and 15th fields.
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        double user = 0, system = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index == 14)
                user = std::atof(field.c_str());
            else if (index == 15)
                system = std::atof(field.c_str());
        }
        seconds[stat.substr(open + 1, close - open - 1)] += (user + system) / ticksPerSecond;
    }
    return seconds;
}

double ThreadsCpuSeconds(const std::string& namePrefix)
{
    double seconds = 0;
    for (const auto& [name, used] : CpuSecondsByThreadName()) {
        if (name.compare(0, namePrefix.size(), namePrefix) == 0)
            seconds += used;
    }
    return seconds;
}

std::string BusiestThreads(const std::map<std::string, double>& before, const std::map<std::string, double>& after,
                           double seconds, int count)
{
    std::vector<std::pair<double, std::string>> used;
    for (const auto& [name, total] : after) {
        const auto earlier = before.find(name);
        used.emplace_back(total - (earlier == before.end() ? 0 : earlier->second), name);
    }
    std::sort(used.rbegin(), used.rend());
    std::string text;
    for (int index = 0; index < count && index < static_cast<int>(used.size()); ++index) {
        char share[32];
        std::snprintf(share, sizeof share, " %.3f", seconds > 0 ? used[index].first / seconds : 0);
        if (!text.empty())
            text.append(", ");
        text.append(used[index].second).append(share);
    }
    return text;
}

BusyCores::BusyCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    for (int core = 0; core < cores; ++core) {
        threads_.emplace_back([this] {
            // Nice 0 whatever the bench itself runs at, where the process may set it.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 0);
            while (!stop_.load(std::memory_order_relaxed)) {
            }
        });
    }
}

BusyCores::~BusyCores()
{
    stop_ = true;
    for (std::thread& thread : threads_)
        thread.join();
}

} // namespace bench
