#include "common/WorkPermits.h"

#include <cerrno>

WorkPermits::WorkPermits()
{
    sem_init(&semaphore_, 0, 0);
}

WorkPermits::~WorkPermits()
{
    sem_destroy(&semaphore_);
}

void WorkPermits::Post(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        sem_post(&semaphore_);
}

void WorkPermits::Take()
{
    while (sem_wait(&semaphore_) != 0 && errno == EINTR) {
    }
}
