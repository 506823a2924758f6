#pragma once
// The machine's load for the benches that print it beside their figures, the processor
// time the bench's own process used, and a CPU load a bench makes itself: one spinning
// thread at nice 0 for each core it may run on.
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// The one-minute load average, or -1 when it cannot be read.
double LoadAverage();
// The processor time (user and system) the process used so far, in seconds.
double ProcessCpuSeconds();
// The same for the process's living threads whose name starts with the prefix.
double ThreadsCpuSeconds(const std::string& namePrefix);
// The same for each name the process's living threads have, summed over the threads.
std::map<std::string, double> CpuSecondsByThreadName();
// The names of the threads that used the most processor time between two readings,
// with their share of one core over the seconds between: "name 0.012, ..." (at most
// count names).
std::string BusiestThreads(const std::map<std::string, double>& before, const std::map<std::string, double>& after,
                           double seconds, int count);

class BusyCores {
public:
    // Starts the threads; they spin until the destructor stops them.
    BusyCores();
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

    int Count() const { return static_cast<int>(threads_.size()); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace bench
