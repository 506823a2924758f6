#pragma once
// The records of a 3D model's hierarchy and the allocator that makes them for
// the ".x" loader: every frame gets a combined world matrix, every mesh normals,
// and every material its texture read from the model's folder.
#include "platform/d3d/D3DX9Mesh.h"

#include <string>

struct ModelFrame : D3DXFRAME {
    D3DXMATRIX CombinedTransformationMatrix;
};

struct ModelMeshContainer : D3DXMESHCONTAINER {
    // One per material, null where the material has none or it did not load.
    IDirect3DTexture9** ppTextures;
};

class ModelAllocator : public ID3DXAllocateHierarchy {
public:
    // The model file's path, whose folder holds the textures; empty when the
    // allocator only destroys.
    explicit ModelAllocator(std::wstring modelPath) : modelPath_(std::move(modelPath)) {}

    HRESULT CreateFrame(const char* name, D3DXFRAME** frame) override;
    HRESULT CreateMeshContainer(const char* name, const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials, const DWORD* adjacency,
                                ID3DXSkinInfo* skinInfo, D3DXMESHCONTAINER** meshContainer) override;
    HRESULT DestroyFrame(D3DXFRAME* frame) override;
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* meshContainer) override;

private:
    // The texture of a material's file name, from the model's folder; null when
    // it cannot be loaded.
    IDirect3DTexture9* LoadTexture(IDirect3DDevice9* device, const char* fileName) const;

    std::wstring modelPath_;
};
