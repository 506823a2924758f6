// The easing curve, the fold and the progress rule every timed effect shares.
#include "LumaroEffects/EffectTiming.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

TEST(EffectTimingTest, DefaultControlValuesAreTheStoredFloatPatterns)
{
    const TimingParameters timing;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(timing.control1), 0x3EAA7EFAu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(timing.control2), 0x3F2A7EFAu);
}

TEST(EffectTimingTest, EasingCoefficientsAndCurve)
{
    Easing easing;
    easing.Prepare(0.333f, 0.666f);
    EXPECT_NEAR(easing.a, 0.001f, 1e-6f);
    EXPECT_NEAR(easing.b, 0.0f, 1e-6f);
    EXPECT_NEAR(easing.c, 0.999f, 1e-6f);
    EXPECT_NEAR(easing.Ease(0.5f), 0.499625f, 1e-6f);
    EXPECT_FLOAT_EQ(easing.Ease(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(easing.Ease(1.0f), 1.0f);

    easing.Prepare(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(easing.Ease(0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(easing.Ease(0.5f), 0.5f);
}

TEST(EffectTimingTest, FoldGoesUpAndDownWithPeriodTwo)
{
    const struct {
        float v;
        float folded;
    } cases[] = {{0, 0},       {0.25f, 0.25f}, {1, 1},          {1.25f, 0.75f}, {2, 0},
                 {2.5f, 0.5f}, {3.5f, 0.5f},   {-0.25f, 0.25f}, {-1.5f, 0.5f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Fold(c.v), c.folded) << c.v;
}

TEST(EffectTimingTest, ProgressByDelayDurationRepeatAndSwitch)
{
    Easing easing;
    easing.Prepare(0.0f, 1.0f);
    const auto fold = RepeatVariant::FoldTime;
    const auto clamp = RepeatVariant::ClampTime;
    const auto start = DelayValue::Start;
    const auto stop = DelayValue::StopWhenDisabled;
    const struct {
        LONG duration;
        bool repeat;
        RepeatVariant variant;
        DelayValue delayValue;
        TimedMoment moment;
        bool shown;
        float progress;
    } cases[] = {
        {1000, false, clamp, start, {250, 0, false}, true, 0.15625f},
        {1000, false, clamp, start, {1500, 0, false}, true, 1},
        {1000, false, clamp, start, {100, 200, false}, true, 0},
        {1000, false, clamp, start, {100, 200, true}, true, 0},
        {1000, false, clamp, stop, {100, 200, true}, true, 1},
        {1000, false, clamp, stop, {100, 200, false}, true, 0},
        {1000, false, fold, stop, {200, 0, true}, true, 1},
        // Duration 0 counts as 1 ms: the stop value 1 ms after the delay.
        {0, false, clamp, start, {201, 200, false}, true, 1},
        {0, false, clamp, start, {200.5f, 200, false}, true, 0.5f},
        {1000, true, fold, start, {250, 0, false}, true, 0.15625f},
        {1000, true, fold, start, {1750, 0, false}, true, 0.15625f},
        {1000, true, fold, start, {2000, 0, false}, true, 0},
        {1000, true, clamp, start, {1750, 0, false}, true, 1},
        {1000, true, clamp, start, {5000, 0, false}, true, 1},
        {1000, true, fold, start, {250, 0, true}, false, 0},
        {1000, true, clamp, stop, {100, 200, true}, false, 0},
    };
    for (const auto& c : cases) {
        TimingParameters timing;
        timing.duration = c.duration;
        timing.repeat = c.repeat;
        float progress = -7;
        EXPECT_EQ(TimedProgress(timing, easing, c.variant, c.delayValue, c.moment, &progress), c.shown)
            << c.moment.elapsed;
        if (c.shown) {
            EXPECT_FLOAT_EQ(progress, c.progress) << c.moment.elapsed << " delay " << c.moment.delay;
        }
    }
}

TEST(EffectTimingTest, ClampedRepeatMirrorsAnOvershootBackIntoRange)
{
    Easing easing;
    easing.Prepare(0.333f, 1.6f);
    TimingParameters timing;
    timing.duration = 1000;
    timing.repeat = 1;
    float progress = 0;
    ASSERT_TRUE(TimedProgress(timing, easing, RepeatVariant::ClampTime, DelayValue::Start, {800, 0, false}, &progress));
    EXPECT_GT(easing.Ease(0.8f), 1.0f);
    EXPECT_FLOAT_EQ(progress, 2.0f - easing.Ease(0.8f));
}

TEST(EffectTimingTest, RunningWithinDelayAndDurationUnlessDisabledWithoutRepeat)
{
    const struct {
        LONG duration;
        bool repeat;
        TimedMoment moment;
        bool running;
    } cases[] = {
        {1000, false, {0, 200, false}, true},     {1000, false, {1199, 200, false}, true},
        {1000, false, {1200, 200, false}, false}, {1000, false, {0, 200, true}, false},
        {1000, true, {0, 200, true}, true},       {1000, true, {1200, 200, true}, false},
        {0, false, {199, 200, false}, true},      {0, false, {200, 200, false}, false},
    };
    for (const auto& c : cases) {
        TimingParameters timing;
        timing.duration = c.duration;
        timing.repeat = c.repeat;
        EXPECT_EQ(TimedRunning(timing, c.moment), c.running) << c.moment.elapsed;
    }
}
