#pragma once
// Two switches through which the engine's tests reach states they cannot make from
// outside: a failed start of the engine thread and the moment the go-to worker takes a
// request. Both are left alone by the program.
#include <atomic>
#include <cstdint>
#include <functional>

namespace engine_test_seams {

// When set, the engine thread ends before it makes its window.
extern std::atomic<bool> failThreadStart;
// When set (before Start), called on the go-to worker for every request it took: the
// seek in 100-ns units, or -1 when the request was dropped.
extern std::function<void(std::int64_t)> goToTaken;

} // namespace engine_test_seams
