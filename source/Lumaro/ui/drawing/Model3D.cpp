/*
 * Loads a frame tree with its animation, poses it and draws it through the fixed-function
 * pipeline. Load replaces the held tree and controller, Advance moves the animation on and passes
 * matrices down from the root, and Draw uses the combined matrices as the last Advance left them.
 * Both tree walks loop over siblings and recurse into children.
 */
#include "Lumaro/ui/drawing/Model3D.h"

#include "common/TraceLog.h"

#include <string>

namespace {

void UpdateCombined(ModelFrame* frame, const D3DXMATRIX* parent)
{
    for (; frame != nullptr; frame = static_cast<ModelFrame*>(frame->pFrameSibling)) {
        // The frame's own transform applies first, then the parent's. Siblings share one parent
        // matrix, while children get this frame's result, so it must be ready before the
        // recursion.
        if (parent != nullptr)
            D3DXMatrixMultiply(&frame->CombinedTransformationMatrix, &frame->TransformationMatrix, parent);
        else
            frame->CombinedTransformationMatrix = frame->TransformationMatrix;
        UpdateCombined(static_cast<ModelFrame*>(frame->pFrameFirstChild), &frame->CombinedTransformationMatrix);
    }
}

void DrawContainer(IDirect3DDevice9* device, const ModelFrame& frame, const ModelMeshContainer& container)
{
    device->SetTransform(D3DTS_WORLD, &frame.CombinedTransformationMatrix);
    for (DWORD i = 0; i < container.NumMaterials; ++i) {
        device->SetMaterial(&container.pMaterials[i].MatD3D);
        IDirect3DTexture9* texture = container.ppTextures[i];
        device->SetTexture(0, texture);
        if (texture != nullptr) {
            // The alpha already in the target stays as it was.
            device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
            device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
        }
        container.MeshData.pMesh->DrawSubset(i);
        // Switched off after each subset, so a material without a texture draws without the
        // separate alpha factors.
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    }
}

void DrawFrames(IDirect3DDevice9* device, const ModelFrame* frame)
{
    for (; frame != nullptr; frame = static_cast<const ModelFrame*>(frame->pFrameSibling)) {
        for (const D3DXMESHCONTAINER* container = frame->pMeshContainer; container != nullptr;
             container = container->pNextMeshContainer)
            DrawContainer(device, *frame, *static_cast<const ModelMeshContainer*>(container));
        DrawFrames(device, static_cast<const ModelFrame*>(frame->pFrameFirstChild));
    }
}

}

Model3D::~Model3D()
{
    Unload();
}

HRESULT Model3D::Load(IDirect3DDevice9* device, const wchar_t* path)
{
    device_ = device;
    // The old tree and controller go first, since the load writes new pointers over both.
    DestroyHierarchy();
    ModelAllocator allocator(path != nullptr ? path : L"");
    D3DXFRAME* root = nullptr;
    const HRESULT result =
        D3DXLoadMeshHierarchyFromXW(path, D3DXMESH_MANAGED, device, &allocator, nullptr, &root, &controller_);
    root_ = static_cast<ModelFrame*>(root);
    if (FAILED(result) && path != nullptr)
        GetTraceLog().Error1(result, L"3D model not loaded", path);
    return result;
}

void Model3D::Unload()
{
    device_.Reset();
    DestroyHierarchy();
}

void Model3D::DestroyHierarchy()
{
    if (root_ != nullptr) {
        // D3DXFrameDestroy calls back into the allocator to free the frames and mesh containers;
        // no texture is loaded here, so the path can be empty.
        ModelAllocator allocator(L"");
        D3DXFrameDestroy(root_, &allocator);
        root_ = nullptr;
    }
    controller_.Reset();
}

void Model3D::ResetTime()
{
    if (controller_)
        controller_->ResetTime();
}

void Model3D::Advance(double seconds, const D3DXMATRIX* parent)
{
    // The controller writes the frames' own transforms, which UpdateCombined then reads.
    if (controller_)
        controller_->AdvanceTime(seconds, nullptr);
    UpdateCombined(root_, parent);
}

void Model3D::Draw()
{
    if (root_ != nullptr && device_)
        DrawFrames(device_.Get(), root_);
}
