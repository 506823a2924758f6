#pragma once
// An animated 3D model read from a ".x" file (the theme's wait cursor): its frame
// hierarchy, its animation controller and the device it was loaded on.
#include "Lumaro/ui/drawing/ModelAllocator.h"
#include "platform/com/ComPtr.h"

class Model3D {
public:
    Model3D() = default;
    virtual ~Model3D();
    Model3D(const Model3D&) = delete;
    Model3D& operator=(const Model3D&) = delete;

    // Keeps the device (replacing a held one) and loads the model's hierarchy;
    // the loader's result. A failure leaves no hierarchy but keeps the device.
    HRESULT Load(IDirect3DDevice9* device, const wchar_t* path);
    // Whether a device is held.
    bool IsLoaded() const { return device_ != nullptr; }
    // Releases the device, the hierarchy and the controller.
    void Unload();
    void ResetTime();
    // Plays the animation on by the seconds, then computes every frame's combined
    // matrix from the root, under the parent matrix (identity when null).
    void Advance(double seconds, const D3DXMATRIX* parent);
    // Draws every mesh of every frame at its combined matrix, material by material.
    void Draw();

    // The hierarchy's root, null while none is loaded.
    ModelFrame* Root() const { return root_; }

private:
    void DestroyHierarchy();

    ModelFrame* root_ = nullptr;
    ComPtr<ID3DXAnimationController> controller_;
    ComPtr<IDirect3DDevice9> device_;
};
