#pragma once
// A count of work items that worker threads wait for. Posting never waits: signalling
// a condition variable can make the signaller wait until the threads woken before
// have run, a long wait on the poster's own work when the workers run at idle priority.
#include <semaphore.h>

#include <cstddef>

class WorkPermits {
public:
    WorkPermits();
    ~WorkPermits();
    WorkPermits(const WorkPermits&) = delete;
    WorkPermits& operator=(const WorkPermits&) = delete;

    // Adds permits, waking as many waiting workers.
    void Post(std::size_t count = 1);
    // Waits for a permit and takes it.
    void Take();

private:
    sem_t semaphore_;
};
