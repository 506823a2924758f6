#include "MachineLoad.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

namespace bench {

double LoadAverage()
{
    double average[1] = {0};
    return getloadavg(average, 1) == 1 ? average[0] : -1;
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
