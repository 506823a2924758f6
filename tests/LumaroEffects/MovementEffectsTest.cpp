// "move" between reference points of elements and "motion" with its expansion phase.
#include "LumaroEffects/EffectTestHelpers.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using MovementEffectsTest = EffectTest;

// Where the matrix takes (x, y, z).
std::array<float, 3> Moved(IEffect* effect, float x, float y, float z = 0)
{
    Matrix16 matrix = IdentityMatrix();
    EXPECT_EQ(effect->ApplyTransform(matrix.m), S_OK);
    std::array<float, 3> out;
    TransformPoint(matrix, x, y, z, out.data());
    return out;
}

// Control values that make the curve the identity, y = t.
const ParameterValue kLinear1 = {L"control1", {1.0 / 3}};
const ParameterValue kLinear2 = {L"control2", {2.0 / 3}};

} // namespace

TEST_F(MovementEffectsTest, MoveEndsAtTheNamedElementsReferencePointPlusItsOffset)
{
    target->site->rect = {10, 20, 100, 50};
    target->site->others[L"other"] = {300, 400, 61, 31};
    const struct {
        LONG code;
        float point[2];
    } cases[] = {{0, {300, 400}}, {1, {361, 400}}, {2, {330, 400}}, {3, {300, 431}}, {4, {361, 431}},
                 {5, {330, 431}}, {6, {361, 415}}, {7, {300, 415}}, {8, {330, 415}}};
    for (const auto& c : cases) {
        ComPtr<IEffect> move = Started(L"move",
                                       {{L"duration", {1000}},
                                        {L"pos-start", {3, 4}},
                                        {L"pos-stop", {5, 6}},
                                        {L"refposid-stop", {}, L"other"},
                                        {L"refpos-stop", {double(c.code)}},
                                        {L"z-stop", {40}}});
        At(0);
        auto from = Moved(move.Get(), 10, 20);
        EXPECT_NEAR(from[0], 13, 1e-4f) << c.code;
        EXPECT_NEAR(from[1], 24, 1e-4f) << c.code;
        At(1000);
        auto to = Moved(move.Get(), 10, 20);
        EXPECT_NEAR(to[0], c.point[0] + 5, 1e-3f) << c.code;
        EXPECT_NEAR(to[1], c.point[1] + 6, 1e-3f) << c.code;
        EXPECT_NEAR(to[2], 40, 1e-4f) << c.code;
    }
}

TEST_F(MovementEffectsTest, MoveWithoutASiteTranslatesByThePositionsAlone)
{
    ComPtr<TestElement> unsited = MakeComObject<TestElement>();
    ComPtr<IEffect> move = Started(
        L"move", {{L"duration", {1000}}, {L"pos-start", {10, 20}}, {L"pos-stop", {110, 220}}, kLinear1, kLinear2}, 0,
        unsited.Get());
    At(500);
    auto moved = Moved(move.Get(), 0, 0);
    EXPECT_NEAR(moved[0], 60, 1e-3f);
    EXPECT_NEAR(moved[1], 120, 1e-3f);
}

TEST_F(MovementEffectsTest, MotionExpandsAboutTheTrailingCornerAndMoves)
{
    host->clips[0] = {100, 200, 40, 20};
    const struct {
        const char* what;
        LONG expandDuration;
        LONG forward;
        float at;
        float scale; // share of the full expansion
        float moved; // share of the way from pos-start to pos-stop
    } cases[] = {
        {"no expansion time: expanded at once", 0, 1, 0, 1, 0},
        {"no expansion time: moving over the whole duration", 0, 1, 500, 1, 0.5f},
        {"expansion over the duration: only grows", 1000, 1, 500, 0.5f, 0},
        {"expansion over the duration: grown at the end", 1000, 1, 1000, 1, 0},
        {"backward over the duration: expanded at the start", 1000, 0, 0, 1, 1},
        {"backward over the duration: shrinks at pos-stop", 1000, 0, 500, 0.5f, 1},
        {"growing in the first 400 ms", 400, 1, 200, 0.5f, 0},
        {"moving after the growth", 400, 1, 700, 1, 0.5f},
        {"backward: moving first", 400, 0, 300, 1, 0.5f},
        {"backward: shrinking at pos-stop", 400, 0, 800, 0.5f, 1},
    };
    const LONG stop[2] = {100, 50};
    for (const auto& c : cases) {
        ComPtr<IEffect> motion = Started(L"motion",
                                         {{L"duration", {1000}},
                                          {L"pos-stop", {double(stop[0]), double(stop[1])}},
                                          {L"xexpand", {1}},
                                          {L"yexpand", {0.5}},
                                          {L"expandduration", {double(c.expandDuration)}},
                                          {L"forward", {double(c.forward)}},
                                          kLinear1,
                                          kLinear2});
        At(c.at);
        // Direction 0: forward about the upper-left corner, backward about the lower-right.
        const float anchor[2] = {c.forward ? 100.0f : 140.0f, c.forward ? 200.0f : 220.0f};
        const float place[2] = {stop[0] * c.moved, stop[1] * c.moved};
        auto fixed = Moved(motion.Get(), anchor[0], anchor[1], 5);
        EXPECT_NEAR(fixed[0], anchor[0] + place[0], 1e-2f) << c.what;
        EXPECT_NEAR(fixed[1], anchor[1] + place[1], 1e-2f) << c.what;
        EXPECT_EQ(fixed[2], 0) << c.what << ": flattened onto z = 0";
        auto beside = Moved(motion.Get(), anchor[0] + 10, anchor[1] + 10);
        EXPECT_NEAR(beside[0], anchor[0] + place[0] + 10 * (1 + 1.0f * c.scale), 1e-2f) << c.what;
        EXPECT_NEAR(beside[1], anchor[1] + place[1] + 10 * (1 + 0.5f * c.scale), 1e-2f) << c.what;
    }
}

TEST_F(MovementEffectsTest, MotionDirectionPicksTheAnchorCorner)
{
    host->clips[0] = {100, 200, 40, 20};
    const struct {
        LONG stop[2];
        float forwardCorner[2];
        float backwardCorner[2];
    } cases[] = {
        {{100, 50}, {100, 200}, {140, 220}},  {{-100, 50}, {140, 200}, {100, 220}},
        {{100, -50}, {100, 220}, {140, 200}}, {{-100, -50}, {140, 220}, {100, 200}},
        {{0, 0}, {100, 200}, {140, 220}},
    };
    for (const auto& c : cases) {
        for (LONG forward : {1, 0}) {
            ComPtr<IEffect> motion = Started(L"motion",
                                             {{L"duration", {1000}},
                                              {L"pos-stop", {double(c.stop[0]), double(c.stop[1])}},
                                              {L"xexpand", {1}},
                                              {L"yexpand", {1}},
                                              {L"expandduration", {1000}},
                                              {L"forward", {double(forward)}}});
            At(500);
            const float* corner = forward ? c.forwardCorner : c.backwardCorner;
            // Growing (forward) stays at pos-start, shrinking (backward) at pos-stop.
            const float offset[2] = {forward ? 0.0f : float(c.stop[0]), forward ? 0.0f : float(c.stop[1])};
            auto fixed = Moved(motion.Get(), corner[0], corner[1]);
            EXPECT_NEAR(fixed[0], corner[0] + offset[0], 1e-2f) << c.stop[0] << "," << c.stop[1] << " " << forward;
            EXPECT_NEAR(fixed[1], corner[1] + offset[1], 1e-2f) << c.stop[0] << "," << c.stop[1] << " " << forward;
        }
    }
}
