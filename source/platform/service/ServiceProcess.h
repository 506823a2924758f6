#pragma once
// Starting the processes of the service layer with posix_spawn, which is safe in a
// process that has threads or open databases (a fork there is not): the child
// starts with no signal blocked and the stop signals at their default action,
// standard streams on /dev/null, the given descriptors moved into place and every
// other descriptor closed.
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

// Each pair moves the first descriptor to the second number in the child (which
// keeps it across exec). With newSession the child leads a session of its own, so
// it outlives the end of the starter's terminal. The process id, or -1 with errno set.
pid_t SpawnQuietProcess(const std::vector<std::string>& arguments,
                        const std::vector<std::pair<int, int>>& moves, bool newSession = false);
