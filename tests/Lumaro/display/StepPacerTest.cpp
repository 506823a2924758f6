// The start-up screen's steps at a steady period, on a clock of the test's own: the work
// of a step comes out of the next pause, work longer than the period delays only the
// step it overran, the tick count's wrap changes nothing, and a pause woken early starts
// a fresh period.
#include "Lumaro/display/StepPacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
    const char* name;
    DWORD start;
    // The work done before each step, and the pauses the steps then take.
    std::vector<DWORD> work;
    std::vector<DWORD> pauses;
};

TEST(StepPacerTest, EachStepPausesOnlyWhatIsLeftOfItsPeriod)
{
    constexpr DWORD kPeriod = 50;
    const std::vector<Case> cases = {
        {"no work", 1000, {0, 0, 0}, {50, 50, 50}},
        {"work within the period", 1000, {20, 20, 20}, {30, 30, 30}},
        {"work past the period", 1000, {70, 70}, {}},
        {"one step overran", 1000, {10, 80, 10, 10}, {40, 40, 40}},
        {"the tick count wraps", 0xFFFFFFE0u, {10, 10, 10}, {40, 40, 40}},
    };
    for (const Case& test : cases) {
        DWORD now = test.start;
        std::vector<DWORD> pauses;
        StepPacer pacer(
            kPeriod, [&] { return now; },
            [&](DWORD milliseconds) {
                pauses.push_back(milliseconds);
                now += milliseconds;
                return true;
            });
        for (const DWORD work : test.work) {
            now += work;
            pacer.Wait();
        }
        EXPECT_EQ(pauses, test.pauses) << test.name;
    }
}

TEST(StepPacerTest, APauseWokenEarlyStartsAFreshPeriod)
{
    DWORD now = 1000;
    std::vector<DWORD> pauses;
    int pause = 0;
    StepPacer pacer(
        50, [&] { return now; },
        [&](DWORD milliseconds) {
            pauses.push_back(milliseconds);
            // The second pause is woken 10 ms in.
            const bool whole = ++pause != 2;
            now += whole ? milliseconds : 10;
            return whole;
        });
    for (int step = 0; step < 3; ++step) {
        now += 5;
        pacer.Wait();
    }
    EXPECT_EQ(pauses, (std::vector<DWORD>{45, 45, 45}));
    EXPECT_EQ(now, 1000u + 50 + 5 + 10 + 50);
}

} // namespace
