/*
 * Checks the matrix and vector functions by what they do to points, not by their matrix elements.
 * Transform applies a matrix to a row vector and divides by w, and ExpectNear compares the result
 * with values worked out by hand. A wrong multiplication order, turning direction or depth range
 * therefore shows up as a misplaced point.
 */
#include "platform/d3dmath/D3DX9Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// v x M for a point (w = 1), divided by w.
D3DVECTOR Transform(const D3DVECTOR& v, const D3DMATRIX& m)
{
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + m.m[3][c];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

void ExpectNear(const D3DVECTOR& actual, const D3DVECTOR& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(D3DX9MathTest, MatricesMoveRowVectorsInMultiplicationOrder)
{
    D3DXMATRIX scaling, translation, both;
    D3DXMatrixScaling(&scaling, 2, 3, 4);
    D3DXMatrixTranslation(&translation, 10, 20, 30);
    // The left matrix acts first: 1*2+10, 1*3+20 and 1*4+30 give 12, 23, 34. The other order gives
    // (1+10)*2 = 22 for x.
    D3DXMatrixMultiply(&both, &scaling, &translation);
    ExpectNear(Transform({1, 1, 1}, both), {12, 23, 34}, "scale, then translate");
    D3DXMatrixMultiply(&both, &translation, &scaling);
    ExpectNear(Transform({1, 1, 1}, both), {22, 63, 124}, "translate, then scale");
    D3DXMatrixIdentity(&both);
    ExpectNear(Transform({5, 6, 7}, both), {5, 6, 7}, "identity");

    const float quarter = static_cast<float>(M_PI / 2);
    D3DXMATRIX rotation;
    ExpectNear(Transform({1, 0, 0}, *D3DXMatrixRotationZ(&rotation, quarter)), {0, 1, 0}, "z");
    ExpectNear(Transform({0, 1, 0}, *D3DXMatrixRotationX(&rotation, quarter)), {0, 0, 1}, "x");
    ExpectNear(Transform({0, 0, 1}, *D3DXMatrixRotationY(&rotation, quarter)), {1, 0, 0}, "y");
    // The axis is five units long, so the result is a pure rotation only if the function
    // normalises it.
    const D3DXVECTOR3 axis{0, 0, 5};
    ExpectNear(Transform({1, 0, 0}, *D3DXMatrixRotationAxis(&rotation, &axis, quarter)), {0, 1, 0}, "axis");
}

TEST(D3DX9MathTest, ViewAndProjectionsMapToDirect3DClipSpace)
{
    const D3DXVECTOR3 eye{0, 0, -1}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    ExpectNear(Transform({0, 0, 0}, view), {0, 0, 1}, "the origin lies one ahead of the eye");
    ExpectNear(Transform({1, 2, 0}, view), {1, 2, 1}, "x right, y up");

    D3DXMATRIX projection;
    // The view is 0.2 wide at the near plane 0.1, so x = 0.1 lies on its edge and maps to 1. Depth
    // runs from 0 at the near plane to 1 at the far one.
    D3DXMatrixPerspectiveLH(&projection, 0.2f, 0.2f, 0.1f, 10000);
    ExpectNear(Transform({0.1f, -0.1f, 0.1f}, projection), {1, -1, 0}, "near corner");
    EXPECT_NEAR(Transform({0, 0, 10000}, projection).z, 1.0f, 1e-4f);

    D3DXMatrixPerspectiveOffCenterLH(&projection, 0, 2, 0, 4, 1, 100);
    ExpectNear(Transform({0, 0, 1}, projection), {-1, -1, 0}, "left bottom");
    ExpectNear(Transform({2, 4, 1}, projection), {1, 1, 0}, "right top");
}

TEST(D3DX9MathTest, NormalisingKeepsZero)
{
    // Source and destination are the same vector, so the length must be taken before any component
    // is overwritten.
    D3DXVECTOR3 v{3, 0, 4};
    ExpectNear(*D3DXVec3Normalize(&v, &v), {0.6f, 0, 0.8f}, "3-4-5");
    const D3DXVECTOR3 zero{0, 0, 0};
    // v still holds 0.6, 0, 0.8 here, so the zeros show that the result was written.
    ExpectNear(*D3DXVec3Normalize(&v, &zero), {0, 0, 0}, "zero");
}

}
