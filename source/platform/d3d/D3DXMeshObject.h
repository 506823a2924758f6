#pragma once
// Making a mesh from vertices and triangles held in memory (the ".x" loader's).
#include "platform/d3d/D3DX9Mesh.h"

#include <cstdint>
#include <vector>

// The vertices in the format's layout, three indices and one attribute per face.
HRESULT CreateMeshObject(IDirect3DDevice9* device, DWORD options, DWORD fvf, std::vector<std::uint8_t> vertices,
                         std::vector<DWORD> indices, std::vector<DWORD> attributes, ID3DXMesh** mesh);
