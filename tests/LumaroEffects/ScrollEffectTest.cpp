// "scroll": the eased position with the damped second control value.
#include "LumaroEffects/EffectTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ScrollEffectTest = EffectTest;

float Scrolled(IEffect* effect, float from, float to)
{
    float value = -12345;
    EXPECT_EQ(effect->ApplyScroll(from, to, &value), S_OK);
    return value;
}

} // namespace

TEST_F(ScrollEffectTest, EasesFromTheStartToTheTarget)
{
    ComPtr<IEffect> scroll = Started(L"scroll", {{L"duration", {1000}}});
    At(500);
    EXPECT_NEAR(Scrolled(scroll.Get(), 100, 300), 100 + 200 * 0.499625f, 1e-3f);
    EXPECT_EQ(Scrolled(scroll.Get(), 42, 42), 42);
    At(0);
    EXPECT_EQ(Scrolled(scroll.Get(), 42, 42), 42);
    At(3000);
    EXPECT_FLOAT_EQ(Scrolled(scroll.Get(), 100, 300), 300);
}

TEST_F(ScrollEffectTest, SecondControlValueIsDampedByTheDistanceInUnits)
{
    const struct {
        float distance;
        float control2; // what the curve uses
    } cases[] = {{100, 2}, {400, 1.25f}, {-400, 1.25f}, {50, 3}};
    for (const auto& c : cases) {
        ComPtr<IEffect> scroll =
            Started(L"scroll", {{L"duration", {1000}}, {L"control2", {2}}, {L"unit", {100}}, {L"control1", {0.333}}});
        At(700);
        const float t = 0.7f;
        const float cc = 3 * 0.333f, bb = 3 * (c.control2 - 0.333f) - cc, aa = 1 - cc - bb;
        EXPECT_NEAR(Scrolled(scroll.Get(), 0, c.distance), c.distance * (((aa * t + bb) * t + cc) * t),
                    1e-3f * std::abs(c.distance))
            << c.distance;
        At(1000);
        EXPECT_FLOAT_EQ(Scrolled(scroll.Get(), 0, c.distance), c.distance) << c.distance;
    }
    ComPtr<IEffect> overshooting = Started(L"scroll", {{L"duration", {1000}}, {L"control2", {2}}, {L"unit", {100}}});
    At(800);
    EXPECT_GT(Scrolled(overshooting.Get(), 0, 100), 100) << "a control value above 1 passes the target";
}

TEST_F(ScrollEffectTest, DisabledOrOverGivesTheTargetAtOnce)
{
    host->animationsDisabled = true;
    ComPtr<IEffect> scroll = Started(L"scroll", {{L"duration", {1000}}}, 300);
    At(100);
    EXPECT_FLOAT_EQ(Scrolled(scroll.Get(), 10, 90), 90);
    LONG running = 1;
    scroll->IsRunning(&running);
    EXPECT_EQ(running, 0);

    host->animationsDisabled = false;
    ComPtr<IEffect> instant = Started(L"scroll", {{L"duration", {0}}}, 300);
    At(200);
    EXPECT_FLOAT_EQ(Scrolled(instant.Get(), 10, 90), 10) << "during the delay";
    At(301);
    EXPECT_FLOAT_EQ(Scrolled(instant.Get(), 10, 90), 90) << "1 ms after the delay";
}
