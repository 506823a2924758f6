#pragma once
// The wait of a pool shutdown for its worker threads.
#include "platform/kernel/Handle.h"

#include <vector>

// Returns once every thread has ended (or a wait fails). With pump set the waiting thread
// keeps receiving the messages that other threads send to its windows meanwhile.
void WaitForWorkerThreads(std::vector<HANDLE> threads, bool pump);
