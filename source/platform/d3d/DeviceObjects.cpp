/*
 * Puts surface and texture interfaces over shared SurfaceStore records, lending out their CPU
 * memory and passing changes on to GL. A lock checks its arguments, marks the store and returns a
 * pointer into its memory; any GL work waits for the unlock, which hands it to the device's
 * thread. The locked flag lives in the store, so a texture and a surface taken from one of its
 * levels share it.
 */
#include "platform/d3d/DeviceObjects.h"

namespace {

D3DSURFACE_DESC DescOf(const SurfaceStore& store)
{
    D3DSURFACE_DESC desc{};
    desc.Format = store.format;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = store.usage;
    desc.Pool = store.pool;
    desc.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(store.samples);
    desc.Width = store.width;
    desc.Height = store.height;
    return desc;
}

// A planar surface is locked whole: its planes follow each other in one block.
HRESULT LockPlanar(SurfaceStore& store, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (locked == nullptr || store.planar.empty() || store.locked)
        return D3DERR_INVALIDCALL;
    // A rectangle is accepted only when it spells out the whole surface, such as 0, 0, 640, 480
    // for a 640x480 store.
    if (rect != nullptr
        && (rect->left != 0 || rect->top != 0 || rect->right != static_cast<LONG>(store.width)
            || rect->bottom != static_cast<LONG>(store.height)))
        return D3DERR_INVALIDCALL;
    store.locked = true;
    // Kept for UnlockRect, which skips the plane upload after a read-only lock.
    store.lockedReadOnly = (flags & D3DLOCK_READONLY) != 0;
    locked->Pitch = static_cast<INT>(PlanarLayoutOf(store.format, store.width, store.height).pitch);
    locked->pBits = store.planar.data();
    return D3D_OK;
}

HRESULT LockStore(SurfaceStore& store, D3DLOCKED_RECT* locked, const RECT* rect)
{
    if (locked == nullptr || store.pixels.empty() || store.locked)
        return D3DERR_INVALIDCALL;
    RECT area{0, 0, static_cast<LONG>(store.width), static_cast<LONG>(store.height)};
    if (rect != nullptr) {
        // Right and bottom are exclusive, so they may equal the size; empty or inverted rectangles
        // are refused.
        if (rect->left < 0 || rect->top < 0 || rect->right > area.right || rect->bottom > area.bottom
            || rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        area = *rect;
    }
    store.locked = true;
    // The pitch is the full row in bytes even for a partial lock, while the offset below counts
    // 32-bit words. In a store 64 wide, a rectangle at left 3, top 2 starts at word 2 * 64 + 3 =
    // 131, with a pitch of 256.
    locked->Pitch = static_cast<INT>(store.width * 4);
    locked->pBits = store.pixels.data() + static_cast<size_t>(area.top) * store.width + area.left;
    return D3D_OK;
}

}

DeviceSurface* SurfaceOf(IDirect3DSurface9* surface)
{
    return dynamic_cast<DeviceSurface*>(surface);
}

DeviceSurface::DeviceSurface(std::shared_ptr<DeviceCore> core, std::shared_ptr<SurfaceStore> store, bool counted)
        : core_(std::move(core)),
          store_(std::move(store)),
          counted_(counted)
{
    if (counted_)
        ++core_->defaultPoolObjects;
}

DeviceSurface::~DeviceSurface()
{
    if (counted_)
        --core_->defaultPoolObjects;
}

HRESULT DeviceSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = DescOf(*store_);
    return D3D_OK;
}

HRESULT DeviceSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    // Planar stores are tested first because they can be locked in any pool, other stores only in
    // system memory.
    if (store_->IsPlanar())
        return LockPlanar(*store_, locked, rect, flags);
    if (store_->pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    return LockStore(*store_, locked, rect);
}

HRESULT DeviceSurface::UnlockRect()
{
    if (!store_->locked)
        return D3DERR_INVALIDCALL;
    store_->locked = false;
    if (!store_->IsPlanar() || store_->pool != D3DPOOL_DEFAULT || store_->lockedReadOnly)
        return D3D_OK;
    HRESULT result = D3D_OK;
    // The lambda writes to a local, so Call has to finish it before returning.
    core_->thread.Call([&] { result = UploadPlanes(*store_); });
    return result;
}

DeviceTexture::DeviceTexture(std::shared_ptr<DeviceCore> core, std::vector<std::shared_ptr<SurfaceStore>> levels)
        : core_(std::move(core)),
          levels_(std::move(levels))
{
    // Level 0 speaks for the whole chain, so levels must not be empty; the destructor makes the
    // same test to keep the count balanced.
    if (levels_[0]->pool == D3DPOOL_DEFAULT)
        ++core_->defaultPoolObjects;
}

DeviceTexture::~DeviceTexture()
{
    if (levels_[0]->pool == D3DPOOL_DEFAULT)
        --core_->defaultPoolObjects;
}

HRESULT DeviceTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= levels_.size() || desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = DescOf(*levels_[level]);
    return D3D_OK;
}

HRESULT DeviceTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (level >= levels_.size() || surface == nullptr)
        return D3DERR_INVALIDCALL;
    // Not counted, since the texture already counts for its levels. The surface shares ownership
    // of the store, so the level's memory outlives the texture if need be.
    ComPtr<DeviceSurface> object = MakeComObject<DeviceSurface>(core_, levels_[level], false);
    if (!object)
        return E_OUTOFMEMORY;
    *surface = object.Detach();
    return D3D_OK;
}

HRESULT DeviceTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD)
{
    if (level >= levels_.size() || levels_[level]->pool != D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    return LockStore(*levels_[level], locked, rect);
}

HRESULT DeviceTexture::UnlockRect(UINT level)
{
    if (level >= levels_.size() || !levels_[level]->locked)
        return D3DERR_INVALIDCALL;
    SurfaceStore& store = *levels_[level];
    store.locked = false;
    // The locked rectangle is not remembered, so the whole level is uploaded even after a partial
    // lock.
    const RECT all{0, 0, static_cast<LONG>(store.width), static_cast<LONG>(store.height)};
    core_->thread.Call([&] { core_->UploadLevel(store, all, store.pixels.data(), store.width); });
    return D3D_OK;
}
