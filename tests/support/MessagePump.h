#pragma once
// Delivering the calling thread's messages while waiting, for tests and benchmarks
// whose thread stands in for a UI thread.
#include <chrono>
#include <functional>

namespace test_support {

// Delivers the calling thread's messages until the condition holds; false when the
// limit passes first. A quit it meets is posted again for the loop it runs inside, and the
// pump returns at once. Between rounds it waits for a message at most `look`, so a
// condition that another thread makes true without a message is seen that soon.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds look = std::chrono::milliseconds(10));

} // namespace test_support
