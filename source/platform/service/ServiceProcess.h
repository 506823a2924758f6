#pragma once
// Starting programs with posix_spawn, which is safe in a process that has threads
// or open databases (a fork there is not): the child starts with no signal blocked
// and the stop signals at their default action, the given descriptors moved into
// place and every other descriptor above the standard streams closed.
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

// The processes of the service layer, with their standard streams on /dev/null.
// Each pair moves the first descriptor to the second number in the child (which
// keeps it across exec). With newSession the child leads a session of its own, so
// it outlives the end of the starter's terminal. The process id, or -1 with errno set.
// Both functions give the child the caller's environment, or the one given
// ("NAME=value" entries) in its place.
pid_t SpawnQuietProcess(const std::vector<std::string>& arguments, const std::vector<std::pair<int, int>>& moves,
                        bool newSession = false, const std::vector<std::string>* environment = nullptr);

// A program that shares the caller's standard streams, environment and folder and
// inherits nothing else; in a process group of its own when asked, so that a
// terminal's Ctrl-C does not reach it. The process id, or -1 with errno set.
pid_t SpawnProcess(const std::vector<std::string>& arguments, bool ownProcessGroup = false,
                   const std::vector<std::string>* environment = nullptr);
