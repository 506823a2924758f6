#include "MachineLoad.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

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

double ThreadsCpuSeconds(const std::string& namePrefix)
{
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    double seconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream file(task.path() / "stat");
        const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // "tid (name) state ..." with utime and stime the 14th and 15th fields.
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos
            || stat.compare(open + 1, namePrefix.size(), namePrefix) != 0)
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
        seconds += (user + system) / ticksPerSecond;
    }
    return seconds;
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
