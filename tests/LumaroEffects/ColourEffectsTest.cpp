// "fade", "blackwhite", "brightness" and "crossfade" through the test host's clock.
#include "LumaroEffects/EffectTestHelpers.h"

#include <gtest/gtest.h>

namespace {

using ColourEffectsTest = EffectTest;

struct AlphaCase {
    const char* what;
    std::initializer_list<ParameterValue> values;
    LONG delay;
    bool disabled;
    float at;
    float factor; // what an alpha of 1 becomes; negative: untouched
};

} // namespace

TEST_F(ColourEffectsTest, FadeScalesTheAlpha)
{
    const AlphaCase cases[] = {
        {"halfway", {{L"duration", {1000}}}, 0, false, 500, 0.499625f},
        {"at the end", {{L"duration", {1000}}}, 0, false, 1000, 1},
        {"after the end", {{L"duration", {1000}}}, 0, false, 2500, 1},
        {"fade-out in its delay",
         {{L"duration", {1000}}, {L"start-alpha", {1}}, {L"stop-alpha", {0}}},
         200,
         false,
         199,
         1},
        {"fade-out as its delay ends",
         {{L"duration", {1000}}, {L"start-alpha", {1}}, {L"stop-alpha", {0}}},
         200,
         false,
         200,
         1},
        {"fade-out halfway after its delay",
         {{L"duration", {1000}}, {L"start-alpha", {1}}, {L"stop-alpha", {0}}},
         200,
         false,
         700,
         0.500375f},
        {"at the start", {{L"duration", {1000}}}, 0, false, 0, 0},
        {"disabled: the stop value at once", {{L"duration", {1000}}}, 0, true, 0, 1},
        {"disabled in the delay: still the start value", {{L"duration", {1000}}}, 200, true, 100, 0},
        {"repeat holds the stop value", {{L"duration", {1000}}, {L"repeat", {1}}}, 0, false, 1700, 1},
        {"repeat while disabled leaves the alpha", {{L"duration", {1000}}, {L"repeat", {1}}}, 0, true, 500, -1},
        {"duration 0 one ms after the delay", {{L"duration", {0}}}, 100, false, 101, 1},
    };
    for (const AlphaCase& c : cases) {
        host->animationsDisabled = false;
        ComPtr<IEffect> effect = Started(L"fade", c.values, c.delay);
        host->animationsDisabled = c.disabled;
        At(c.at);
        float alpha = 1, unused = 9;
        ASSERT_EQ(effect->ApplyAlpha(&unused, &unused, &unused, &alpha), S_OK);
        EXPECT_NEAR(alpha, c.factor < 0 ? 1 : c.factor, 1e-5f) << c.what;
        EXPECT_EQ(unused, 9) << c.what;
    }
}

TEST_F(ColourEffectsTest, TheClockStartsAtStartOnTheTargetsPageTime)
{
    startMs = 4000;
    ComPtr<IEffect> effect = Started(L"fade", {{L"duration", {1000}}});
    host->times[target.Get()] = 4.5f;
    host->defaultTime = 0;
    float alpha = 1, unused = 0;
    effect->ApplyAlpha(&unused, &unused, &unused, &alpha);
    EXPECT_NEAR(alpha, 0.499625f, 1e-5f);
}

TEST_F(ColourEffectsTest, BlackWhiteScalesTheColourFactorsAndFoldsTime)
{
    ComPtr<IEffect> effect = Started(L"blackwhite", {{L"duration", {1000}}, {L"repeat", {1}}});
    auto factors = [&](float at) {
        At(at);
        float f[4] = {1, 1, 1, 2};
        effect->ApplyColorScale(&f[0], &f[1], &f[2], &f[3]);
        EXPECT_FLOAT_EQ(f[3], 2 * f[0]);
        return f[0];
    };
    EXPECT_NEAR(factors(300), factors(1700), 1e-6f);
    EXPECT_NEAR(factors(500), factors(1500), 1e-6f);
    EXPECT_NEAR(factors(2000), 0.0f, 1e-6f);
    EXPECT_NEAR(factors(1000), 1.0f, 1e-6f);

    host->animationsDisabled = true;
    ComPtr<IEffect> delayed = Started(L"blackwhite", {{L"duration", {1000}}}, 500);
    At(100);
    float f[4] = {1, 1, 1, 1};
    delayed->ApplyColorScale(&f[0], &f[1], &f[2], &f[3]);
    EXPECT_FLOAT_EQ(f[0], 1) << "the stop value during the delay when disabled";
}

TEST_F(ColourEffectsTest, BrightnessAddsTheColourOffset)
{
    const struct {
        const char* what;
        LONG delay;
        bool disabled;
        float at;
        float added;
    } cases[] = {
        {"at the end", 0, false, 1000, 0.2f},     {"halfway", 0, false, 500, 0.2f * 0.499625f},
        {"disabled at once", 0, true, 0, 0.2f},   {"disabled during the delay", 300, true, 100, 0.2f},
        {"during the delay", 300, false, 100, 0},
    };
    for (const auto& c : cases) {
        host->animationsDisabled = c.disabled;
        ComPtr<IEffect> effect =
            Started(L"brightness", {{L"duration", {1000}}, {L"stop-bright", {0.2, 0.2, 0.2}}}, c.delay);
        At(c.at);
        float rgb[3] = {0.1f, 0.2f, 0.3f};
        ASSERT_EQ(effect->ApplyColorOffset(&rgb[0], &rgb[1], &rgb[2]), S_OK);
        EXPECT_NEAR(rgb[0], 0.1f + c.added, 1e-6f) << c.what;
        EXPECT_NEAR(rgb[1], 0.2f + c.added, 1e-6f) << c.what;
        EXPECT_NEAR(rgb[2], 0.3f + c.added, 1e-6f) << c.what;
    }
}

TEST_F(ColourEffectsTest, CrossfadeFollowsTheSmoothStepByDefault)
{
    ComPtr<IEffect> effect = Started(L"crossfade", {{L"duration", {1000}}});
    At(250);
    float f[4] = {1, 1, 1, 1};
    ASSERT_EQ(effect->ApplyCrossfade(&f[0], &f[1], &f[2], &f[3]), S_OK);
    for (float value : f)
        EXPECT_FLOAT_EQ(value, 0.15625f);
}
