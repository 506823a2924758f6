#pragma once
// The surfaces, textures and pixel shaders a device hands out. Each holds its
// device's GL side alive; a default-pool object counts towards the objects that
// a Reset waits to see released.
#include "platform/com/ComObject.h"
#include "platform/d3d/DeviceCore.h"
#include "platform/d3d/Direct3DDevice9.h"

#include <memory>
#include <string>
#include <vector>

class DeviceSurface : public ComObject<IDirect3DSurface9> {
public:
    DeviceSurface(std::shared_ptr<DeviceCore> core, std::shared_ptr<SurfaceStore> store, bool counted);
    ~DeviceSurface() override;

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const std::shared_ptr<SurfaceStore>& Store() const { return store_; }
    DeviceCore& Core() const { return *core_; }

private:
    std::shared_ptr<DeviceCore> core_;
    std::shared_ptr<SurfaceStore> store_;
    bool counted_;
};

class DeviceTexture : public ComObject<IDirect3DTexture9> {
public:
    DeviceTexture(std::shared_ptr<DeviceCore> core, std::vector<std::shared_ptr<SurfaceStore>> levels);
    ~DeviceTexture() override;

    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    const std::shared_ptr<SurfaceStore>& Level(size_t level) const { return levels_[level]; }
    DeviceCore& Core() const { return *core_; }

private:
    std::shared_ptr<DeviceCore> core_;
    std::vector<std::shared_ptr<SurfaceStore>> levels_;
};

class DevicePixelShader : public ComObject<IDirect3DPixelShader9> {
public:
    explicit DevicePixelShader(std::string glsl) : glsl_(std::move(glsl)) {}
    const std::string& Glsl() const { return glsl_; }

private:
    std::string glsl_;
};

// The surface behind an interface this layer made, or null.
DeviceSurface* SurfaceOf(IDirect3DSurface9* surface);
