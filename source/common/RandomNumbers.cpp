#include "common/RandomNumbers.h"

#include <cerrno>
#include <mutex>
#include <random>

#include <sys/random.h>

bool FillRandom(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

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
