/*
 * Builds 4x4 matrices for row vectors, with vector helpers that the view and rotation code share.
 * Scaling, translation, rotation and view start from the identity and overwrite only the entries
 * that differ, while the projections start from zero because their last diagonal entry must stay
 * 0. The X, Y and Z rotations all go through the axis form. No state is kept between calls.
 */
#include "platform/d3dmath/D3DX9Math.h"

#include <cmath>

namespace {

D3DVECTOR Subtract(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The operand order sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapped gives (0,0,-1).
D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXMATRIX Zero()
{
    return D3DXMATRIX{};
}

}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = Zero();
    for (int i = 0; i < 4; ++i)
        out->m[i][i] = 1.0f;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    // The product is gathered apart from out, because out may be an operand whose entries later
    // sums still read.
    D3DXMATRIX product = Zero();
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a->m[row][k] * b->m[k][column];
            product.m[row][column] = sum;
        }
    }
    *out = product;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->m[0][0] = x;
    out->m[1][1] = y;
    out->m[2][2] = z;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->m[3][0] = x;
    out->m[3][1] = y;
    out->m[3][2] = z;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    D3DXMatrixIdentity(out);
    // About the z axis by a quarter turn, c is 0 and s is 1, so m[0][1] is 1 and the row vector
    // (1,0,0) becomes (0,1,0).
    out->m[0][0] = t * n.x * n.x + c;
    out->m[0][1] = t * n.x * n.y + s * n.z;
    out->m[0][2] = t * n.x * n.z - s * n.y;
    out->m[1][0] = t * n.x * n.y - s * n.z;
    out->m[1][1] = t * n.y * n.y + c;
    out->m[1][2] = t * n.y * n.z + s * n.x;
    out->m[2][0] = t * n.x * n.z + s * n.y;
    out->m[2][1] = t * n.y * n.z - s * n.x;
    out->m[2][2] = t * n.z * n.z + c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    const D3DXVECTOR3 axis{1.0f, 0.0f, 0.0f};
    return D3DXMatrixRotationAxis(out, &axis, angle);
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    const D3DXVECTOR3 axis{0.0f, 1.0f, 0.0f};
    return D3DXMatrixRotationAxis(out, &axis, angle);
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    const D3DXVECTOR3 axis{0.0f, 0.0f, 1.0f};
    return D3DXMatrixRotationAxis(out, &axis, angle);
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up)
{
    D3DXVECTOR3 zAxis = Subtract(*at, *eye);
    D3DXVec3Normalize(&zAxis, &zAxis);
    // up must not be parallel to the view direction, or this product is zero and the x and y axes
    // vanish.
    D3DXVECTOR3 xAxis = Cross(*up, zAxis);
    D3DXVec3Normalize(&xAxis, &xAxis);
    // Already of unit length, since zAxis and xAxis are perpendicular unit vectors.
    const D3DXVECTOR3 yAxis = Cross(zAxis, xAxis);
    D3DXMatrixIdentity(out);
    const D3DXVECTOR3 axes[3] = {xAxis, yAxis, zAxis};
    // The axes fill columns, so v x M takes the dot product of v with each. The fourth row brings
    // eye to the origin: from (0,0,-5) towards (0,0,0), m[3][2] is 5 and the target lands at depth
    // 5.
    for (int column = 0; column < 3; ++column) {
        out->m[0][column] = axes[column].x;
        out->m[1][column] = axes[column].y;
        out->m[2][column] = axes[column].z;
        out->m[3][column] = -Dot(axes[column], *eye);
    }
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float width, float height, float zNear, float zFar)
{
    *out = Zero();
    out->m[0][0] = 2.0f * zNear / width;
    out->m[1][1] = 2.0f * zNear / height;
    out->m[2][2] = zFar / (zFar - zNear);
    // Copies z into w, so the later divide by w shrinks distant points. With zNear 1 and zFar 2,
    // depth is (2z - 2) / z, which is 0 at the near plane and 1 at the far one.
    out->m[2][3] = 1.0f;
    out->m[3][2] = zNear * zFar / (zNear - zFar);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom, float top,
                                             float zNear, float zFar)
{
    *out = Zero();
    out->m[0][0] = 2.0f * zNear / (right - left);
    out->m[1][1] = 2.0f * zNear / (top - bottom);
    // Shifts the volume's centre to 0 and vanishes when left is -right. From 0 to 2 it is -1, and
    // the near plane's edges map to -1 and 1.
    out->m[2][0] = (left + right) / (left - right);
    out->m[2][1] = (top + bottom) / (bottom - top);
    out->m[2][2] = zFar / (zFar - zNear);
    out->m[2][3] = 1.0f;
    out->m[3][2] = zNear * zFar / (zNear - zFar);
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    // Taken before out is written, so out may be v, as the view matrix relies on.
    const float length = std::sqrt(Dot(*v, *v));
    if (length == 0.0f) {
        *out = {0.0f, 0.0f, 0.0f};
        return out;
    }
    *out = {v->x / length, v->y / length, v->z / length};
    return out;
}
