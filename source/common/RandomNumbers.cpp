/*
 * Draws numbers from one shared generator. Drawing and reseeding both change its state, so both
 * hold the same lock.
 */
#include "common/RandomNumbers.h"

#include "platform/com/Guid.h"

#include <mutex>
#include <random>

namespace {

std::mutex& GeneratorLock()
{
    static std::mutex lock;
    return lock;
}

// Call with the lock held.
std::minstd_rand& Generator()
{
    static std::minstd_rand generator = [] {
        std::minstd_rand::result_type seed = 1;
        FillRandom(&seed, sizeof seed);
        return std::minstd_rand(seed);
    }();
    return generator;
}

} // namespace

int Random15()
{
    std::lock_guard guard(GeneratorLock());
    return static_cast<int>(Generator()() % 32768);
}

int ScaledRandom15(int range)
{
    // Multiplying comes before dividing: a draw of 16384 with range 1000 gives 16384000 / 32768 =
    // 500.
    return static_cast<int>(static_cast<long long>(Random15()) * range / 32768);
}

void SeedRandom15(unsigned int seed)
{
    std::lock_guard guard(GeneratorLock());
    Generator().seed(seed);
}
