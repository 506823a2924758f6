#pragma once
// Switches through which the engine's tests reach states they cannot make from outside:
// a failed start of the engine thread, the moment the go-to worker takes a request, the
// commands the engine ran and the moment an open begins. All are left alone by the program.
#include "Lumaro/player/engine/CommandFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace engine_test_seams {

// When set, the engine thread ends before it makes its window.
extern std::atomic<bool> failThreadStart;
// When set (before Start), called on the go-to worker for every request it took: the
// seek in 100-ns units, or -1 when the request was dropped.
extern std::function<void(std::int64_t)> goToTaken;
// When set (before Start), called on the engine thread after each command ran, with its
// number and frame: the player's tests read which commands it sent, and may set an answer
// that no file brings the engine to give (the elapsed time of an item already stopped).
extern std::function<void(unsigned command, CommandFrame& frame)> commandRan;
// When set (before Start), called on the engine thread as an open begins, while the
// start that asked for it keeps its thread's messages flowing.
extern std::function<void()> openBegan;

} // namespace engine_test_seams
