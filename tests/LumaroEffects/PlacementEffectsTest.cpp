// "zoom" and "flip": world matrices through the host's clip rectangles, screen and view
// mapping, and the flip's own projection.
#include "LumaroEffects/EffectTestHelpers.h"

#include "platform/d3dmath/D3DX9Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using PlacementEffectsTest = EffectTest;

constexpr float kHalfway = 0.499625f; // the default curve at t = 0.5

void ExpectPoint(const Matrix16& matrix, const float in[3], const float expected[3], const char* what)
{
    float out[3];
    TransformPoint(matrix, in[0], in[1], in[2], out);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-3f) << what << " component " << i;
}

Matrix16 Transform(IEffect* effect)
{
    Matrix16 matrix = IdentityMatrix();
    EXPECT_EQ(effect->ApplyTransform(matrix.m), S_OK);
    return matrix;
}

} // namespace

TEST_F(PlacementEffectsTest, ZoomScalesAboutTheFirstClipCentreOnItsWayBetweenTheCentres)
{
    host->clips[0] = {100, 100, 200, 100}; // centre (200, 150)
    host->clips[1] = {400, 300, 51, 41}; // centre (425, 320): integer halves
    const struct {
        const char* what;
        LONG forward;
        float at;
        float scale;
        float centreTo[2];
    } cases[] = {
        {"forward halfway", 1, 500, kHalfway, {425 + kHalfway * (200 - 425), 320 + kHalfway * (150 - 320)}},
        {"forward at the start", 1, 0, 0, {425, 320}},
        {"forward at the end", 1, 1000, 1, {200, 150}},
        {"backward halfway", 0, 500, kHalfway, {200 + kHalfway * (425 - 200), 150 + kHalfway * (320 - 150)}},
    };
    for (const auto& c : cases) {
        ComPtr<IEffect> zoom = Started(L"zoom", {{L"duration", {1000}}, {L"forward", {double(c.forward)}}});
        At(c.at);
        const Matrix16 matrix = Transform(zoom.Get());
        const float centre[3] = {200, 150, 3};
        const float centreTo[3] = {c.centreTo[0], c.centreTo[1], 3};
        ExpectPoint(matrix, centre, centreTo, c.what);
        const float corner[3] = {210, 170, 0};
        const float cornerTo[3] = {c.centreTo[0] + 10 * c.scale, c.centreTo[1] + 20 * c.scale, 0};
        ExpectPoint(matrix, corner, cornerTo, c.what);
    }
}

TEST_F(PlacementEffectsTest, FlipTurnsAboutTheAxisThroughItsPivot)
{
    target->site->rect = {100, 50, 200, 100};
    const std::initializer_list<ParameterValue> halfTurn = {{L"duration", {1000}}, {L"stop-angle", {180}},
                                                            {L"axis", {0, 1, 0}},  {L"xref", {0.5}},
                                                            {L"yref", {0.5}},      {L"point", {0, 0, 4}}};
    ComPtr<IEffect> flip = Started(L"flip", halfTurn);
    // The pivot: "point" moved by the element's position and xref, yref of its size.
    const float pivot[3] = {200, 100, 4};
    At(1000);
    Matrix16 matrix = Transform(flip.Get());
    ExpectPoint(matrix, pivot, pivot, "the pivot stays");
    const float right[3] = {250, 120, 4};
    const float mirrored[3] = {150, 120, 4};
    ExpectPoint(matrix, right, mirrored, "half a turn about the vertical axis");

    At(500);
    matrix = Transform(flip.Get());
    float out[3];
    TransformPoint(matrix, 250, 120, 4, out);
    const float angle = kHalfway * 3.14159265f;
    EXPECT_NEAR(out[0], 200 + 50 * std::cos(angle), 1e-3f);
    EXPECT_NEAR(out[1], 120, 1e-3f);
    EXPECT_NEAR(std::fabs(out[2] - 4), 50 * std::sin(angle), 1e-3f);

    ComPtr<TestElement> unplaced = MakeComObject<TestElement>();
    ComPtr<IEffect> unsited = Started(L"flip", halfTurn, 0, unplaced.Get());
    At(1000);
    matrix = Transform(unsited.Get());
    const float point[3] = {0, 0, 4};
    ExpectPoint(matrix, point, point, "without a site the pivot is \"point\"");
    const float beside[3] = {10, 0, 4};
    const float besideTurned[3] = {-10, 0, 4};
    ExpectPoint(matrix, beside, besideTurned, "without a site the pivot is \"point\"");
}

TEST_F(PlacementEffectsTest, CentredFlipDrawsAboutTheScreenCentreWithItsOwnProjection)
{
    target->site->rect = {100, 50, 200, 100}; // centre (200, 100)
    ComPtr<IEffect> plain = Started(L"flip", {{L"duration", {1000}}, {L"stop-angle", {180}}, {L"axis", {0, 1, 0}}});
    Matrix16 projection;
    for (float& value : projection.m)
        value = 7;
    LONG flag = 0;
    EXPECT_EQ(plain->ApplyProjection(projection.m, &flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(projection.m[0], 7);
    EXPECT_EQ(projection.m[15], 7);

    ComPtr<IEffect> centred = Started(L"flip",
                                      {{L"duration", {1000}},
                                       {L"stop-angle", {180}},
                                       {L"axis", {0, 1, 0}},
                                       {L"xref", {0.5}},
                                       {L"yref", {0.5}},
                                       {L"centered", {1}}});
    At(1000);
    const Matrix16 matrix = Transform(centred.Get());
    const float pivot[3] = {200, 100, 0};
    const float screenCentre[3] = {400, 300, 0};
    ExpectPoint(matrix, pivot, screenCentre, "the pivot is placed at the screen centre");

    ASSERT_EQ(centred->ApplyProjection(projection.m, &flag), S_OK);
    EXPECT_EQ(flag, 1);
    // The host maps the centre (200, 100) to (-2, -2): the frustum at the near plane 0.1
    // spans x 0.3 to 0.5 and y -0.5 to -0.3, so its middle projects to the origin and its
    // corner to (1, 1) at depth 0.
    const struct {
        float x, y;
        float projected[2];
    } points[] = {{0.4f, -0.4f, {0, 0}}, {0.5f, -0.3f, {1, 1}}, {0.3f, -0.5f, {-1, -1}}};
    for (const auto& p : points) {
        float clip[4] = {};
        const float in[4] = {p.x, p.y, 0.1f, 1};
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                clip[column] += in[row] * projection.m[row * 4 + column];
        EXPECT_NEAR(clip[0] / clip[3], p.projected[0], 1e-4f);
        EXPECT_NEAR(clip[1] / clip[3], p.projected[1], 1e-4f);
        EXPECT_NEAR(clip[2] / clip[3], 0, 1e-4f);
    }
}

TEST_F(PlacementEffectsTest, FlipCloneTurnsAboutTheSourcesPivot)
{
    target->site->rect = {100, 50, 200, 100};
    ComPtr<IEffect> flip = Started(
        L"flip",
        {{L"duration", {1000}}, {L"stop-angle", {180}}, {L"axis", {0, 1, 0}}, {L"xref", {0.5}}, {L"yref", {0.5}}});
    ComPtr<IEffect> clone;
    ASSERT_EQ(flip->Clone(&clone), S_OK);
    LONG running = 1;
    clone->IsRunning(&running);
    EXPECT_EQ(running, 0);
    ComPtr<TestElement> elsewhere = MakeElement({500, 500, 40, 40});
    clone->SetTarget(elsewhere.Get());
    host->SetTimeMs(0);
    clone->Start(-1);
    At(1000);
    const Matrix16 matrix = Transform(clone.Get());
    const float right[3] = {250, 120, 0};
    const float mirrored[3] = {150, 120, 0};
    ExpectPoint(matrix, right, mirrored, "the source's pivot as an absolute point");
}

TEST_F(PlacementEffectsTest, RepeatingWhileDisabledLeavesTheMatrix)
{
    host->clips[0] = {0, 0, 10, 10};
    for (const wchar_t* type : {L"zoom", L"flip", L"move", L"motion"}) {
        ComPtr<IEffect> effect = Started(type, {{L"duration", {1000}}, {L"repeat", {1}}});
        host->animationsDisabled = true;
        At(500);
        Matrix16 matrix;
        for (float& value : matrix.m)
            value = 7;
        EXPECT_EQ(effect->ApplyTransform(matrix.m), S_OK);
        for (float value : matrix.m)
            EXPECT_EQ(value, 7) << testing::PrintToString(std::wstring(type));
        host->animationsDisabled = false;
    }
}
