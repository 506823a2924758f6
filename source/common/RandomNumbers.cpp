#include "common/RandomNumbers.h"

#include "platform/com/Guid.h"

#include <mutex>
#include <random>

int Random15()
{
    static std::mutex lock;
    static std::minstd_rand generator = [] {
        std::minstd_rand::result_type seed = 1;
        FillRandom(&seed, sizeof seed);
        return std::minstd_rand(seed);
    }();
    std::lock_guard guard(lock);
    return static_cast<int>(generator() % 32768);
}
