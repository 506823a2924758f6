#pragma once
// The machine's load for the benches that print it beside their figures, and a CPU load
// a bench makes itself: one spinning thread at nice 0 for each core it may run on.
#include <atomic>
#include <thread>
#include <vector>

namespace bench {

// The one-minute load average, or -1 when it cannot be read.
double LoadAverage();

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
