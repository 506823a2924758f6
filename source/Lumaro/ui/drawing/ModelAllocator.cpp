/*
 * Builds and frees the nodes of a model's frame tree when the D3DX mesh loader and
 * D3DXFrameDestroy call back. Creation copies what it needs out of the loader's arguments, so a
 * node owns its name, adjacency, materials and textures and holds a reference to its mesh. The
 * create and destroy methods must stay matched: arrays made with new[] are freed with delete[],
 * and COM objects are released. A container that fails halfway is freed by the same method that
 * frees a finished one.
 */
#include "Lumaro/ui/drawing/ModelAllocator.h"

#include "platform/com/ComPtr.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A copy in an array of its own; null stays null. False when out of memory.
bool CopyName(const char* name, char** copy)
{
    *copy = nullptr;
    if (name == nullptr)
        return true;
    const size_t length = std::strlen(name);
    *copy = new (std::nothrow) char[length + 1];
    if (*copy == nullptr)
        return false;
    // The extra byte is the terminating zero.
    std::memcpy(*copy, name, length + 1);
    return true;
}

// The mesh itself when it has normals, else a clone with position, normal and one
// texture coordinate set whose normals are computed.
HRESULT MeshWithNormals(ID3DXMesh* mesh, ID3DXMesh** result)
{
    if (mesh->GetFVF() & D3DFVF_NORMAL) {
        // The caller gets a reference of its own on this path too, so the container can release
        // its mesh without knowing whether it was cloned.
        mesh->AddRef();
        *result = mesh;
        return D3D_OK;
    }
    ComPtr<IDirect3DDevice9> device;
    HRESULT hr = mesh->GetDevice(&device);
    if (FAILED(hr))
        return hr;
    // Held in a ComPtr so that a failure to compute normals releases the clone; Detach hands the
    // reference over only on success.
    ComPtr<ID3DXMesh> clone;
    hr = mesh->CloneMeshFVF(mesh->GetOptions(), mesh->GetFVF() | D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, device.Get(),
                            &clone);
    if (FAILED(hr))
        return hr;
    hr = D3DXComputeNormals(clone.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    *result = clone.Detach();
    return D3D_OK;
}

// A mid-grey material, used by CreateMeshContainer for a mesh that comes without materials.
D3DXMATERIAL DefaultMaterial()
{
    D3DXMATERIAL material{};
    material.MatD3D.Diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
    material.MatD3D.Specular = {0.5f, 0.5f, 0.5f, 0.0f};
    return material;
}

}

HRESULT ModelAllocator::CreateFrame(const char* name, D3DXFRAME** frame)
{
    if (frame == nullptr)
        return E_INVALIDARG;
    *frame = nullptr;
    auto* created = new (std::nothrow) ModelFrame{};
    if (created == nullptr)
        return E_OUTOFMEMORY;
    // The frame is not yet in any tree at this point, so a failed name copy must free it here.
    if (!CopyName(name, &created->Name)) {
        delete created;
        return E_OUTOFMEMORY;
    }
    D3DXMatrixIdentity(&created->TransformationMatrix);
    D3DXMatrixIdentity(&created->CombinedTransformationMatrix);
    *frame = created;
    return D3D_OK;
}

HRESULT ModelAllocator::CreateMeshContainer(const char* name, const D3DXMESHDATA* meshData,
                                            const D3DXMATERIAL* materials, const D3DXEFFECTINSTANCE*,
                                            DWORD numMaterials, const DWORD* adjacency, ID3DXSkinInfo*,
                                            D3DXMESHCONTAINER** meshContainer)
{
    if (meshContainer == nullptr || meshData == nullptr)
        return E_INVALIDARG;
    *meshContainer = nullptr;
    // Progressive and patch meshes are refused, as the rest of the method works on a plain
    // ID3DXMesh.
    if (meshData->Type != D3DXMESHTYPE_MESH || meshData->pMesh == nullptr)
        return E_FAIL;
    // The braces set the pointers to null, which lets DestroyMeshContainer run on a container that
    // is only partly filled.
    auto* container = new (std::nothrow) ModelMeshContainer{};
    if (container == nullptr)
        return E_OUTOFMEMORY;
    const auto fail = [&](HRESULT result) {
        DestroyMeshContainer(container);
        return result;
    };
    if (!CopyName(name, &container->Name))
        return fail(E_OUTOFMEMORY);
    container->MeshData.Type = D3DXMESHTYPE_MESH;
    HRESULT result = MeshWithNormals(meshData->pMesh, &container->MeshData.pMesh);
    if (FAILED(result))
        return fail(result);
    ID3DXMesh* mesh = container->MeshData.pMesh;

    // A mesh without materials still gets one slot, because Model3D draws one subset per material
    // and would otherwise draw nothing.
    const DWORD count = std::max<DWORD>(numMaterials, 1);
    container->NumMaterials = count;
    container->pMaterials = new (std::nothrow) D3DXMATERIAL[count];
    // The trailing parentheses null the entries, so a texture that is never loaded is skipped when
    // drawing and freeing.
    container->ppTextures = new (std::nothrow) IDirect3DTexture9*[count]();
    // D3DX adjacency holds three entries per face, one for each edge: 12 faces need 36.
    const size_t adjacencyCount = static_cast<size_t>(mesh->GetNumFaces()) * 3;
    if (adjacency != nullptr)
        container->pAdjacency = new (std::nothrow) DWORD[adjacencyCount];
    if (container->pMaterials == nullptr || container->ppTextures == nullptr
        || (adjacency != nullptr && container->pAdjacency == nullptr))
        return fail(E_OUTOFMEMORY);
    if (adjacency != nullptr)
        std::copy_n(adjacency, adjacencyCount, container->pAdjacency);

    if (numMaterials > 0 && materials != nullptr) {
        ComPtr<IDirect3DDevice9> device;
        mesh->GetDevice(&device);
        for (DWORD i = 0; i < numMaterials; ++i) {
            container->pMaterials[i] = materials[i];
            if (materials[i].pTextureFilename != nullptr && device)
                container->ppTextures[i] = LoadTexture(device.Get(), materials[i].pTextureFilename);
            // The copied pointer refers to the loader's string, which the container does not own,
            // so it is not kept.
            container->pMaterials[i].pTextureFilename = nullptr;
        }
    } else {
        container->pMaterials[0] = DefaultMaterial();
    }
    *meshContainer = container;
    return D3D_OK;
}

IDirect3DTexture9* ModelAllocator::LoadTexture(IDirect3DDevice9* device, const char* fileName) const
{
    // The folder keeps its separator: models\wait.x gives models\, and a path with no separator
    // gives an empty folder, leaving the file name relative.
    const size_t separator = modelPath_.find_last_of(L"/\\");
    const std::wstring folder = separator == std::wstring::npos ? std::wstring() : modelPath_.substr(0, separator + 1);
    const std::wstring path = folder + Utf8ToWide(fileName);
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileW(device, path.c_str(), &texture)))
        return nullptr;
    return texture;
}

// Frees this one frame only; D3DXFrameDestroy walks the children, siblings and mesh containers.
HRESULT ModelAllocator::DestroyFrame(D3DXFRAME* frame)
{
    auto* modelFrame = static_cast<ModelFrame*>(frame);
    if (modelFrame == nullptr)
        return D3D_OK;
    delete[] modelFrame->Name;
    delete modelFrame;
    return D3D_OK;
}

HRESULT ModelAllocator::DestroyMeshContainer(D3DXMESHCONTAINER* meshContainer)
{
    auto* container = static_cast<ModelMeshContainer*>(meshContainer);
    if (container == nullptr)
        return D3D_OK;
    delete[] container->Name;
    delete[] container->pAdjacency;
    delete[] container->pMaterials;
    // NumMaterials is set before the arrays are allocated, so the count alone does not prove that
    // this array exists.
    if (container->ppTextures != nullptr) {
        for (DWORD i = 0; i < container->NumMaterials; ++i) {
            if (container->ppTextures[i] != nullptr)
                container->ppTextures[i]->Release();
        }
        delete[] container->ppTextures;
    }
    if (container->MeshData.pMesh != nullptr)
        container->MeshData.pMesh->Release();
    if (container->pSkinInfo != nullptr)
        container->pSkinInfo->Release();
    delete container;
    return D3D_OK;
}
