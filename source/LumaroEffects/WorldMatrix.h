#pragma once
// A D3DX matrix built as a chain of transformations, each applied after the ones before
// (row vectors: A.Then(B) is A·B), and written out as the sixteen floats the stages take.
#include "platform/d3dmath/D3DX9Math.h"

#include <cstring>

class WorldMatrix {
public:
    explicit WorldMatrix(const D3DXMATRIX& matrix) : matrix_(matrix) {}

    static WorldMatrix Translation(float x, float y, float z)
    {
        D3DXMATRIX matrix;
        return WorldMatrix(*D3DXMatrixTranslation(&matrix, x, y, z));
    }
    static WorldMatrix Scaling(float x, float y, float z)
    {
        D3DXMATRIX matrix;
        return WorldMatrix(*D3DXMatrixScaling(&matrix, x, y, z));
    }
    static WorldMatrix RotationAxis(const D3DXVECTOR3& axis, float angle)
    {
        D3DXMATRIX matrix;
        return WorldMatrix(*D3DXMatrixRotationAxis(&matrix, &axis, angle));
    }

    WorldMatrix& Then(const WorldMatrix& next)
    {
        D3DXMatrixMultiply(&matrix_, &matrix_, &next.matrix_);
        return *this;
    }
    void StoreTo(float* out) const { std::memcpy(out, matrix_.m, sizeof(matrix_.m)); }

private:
    D3DXMATRIX matrix_;
};
