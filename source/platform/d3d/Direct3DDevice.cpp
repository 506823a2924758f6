/*
 * Implements the device as a checking front over a DeviceCore, whose GL state is touched on the
 * core's own thread. A method validates its arguments on the caller's thread, then either posts
 * the work with copies of everything it needs, or calls and waits when it has a result to return.
 * Surfaces and textures are thin objects over shared SurfaceStores, so queued work can hold a
 * store after the caller has released the surface. CreateDeviceOn starts the core, attaches the
 * window and makes the back buffer before a device object exists. Once the device is marked lost,
 * its drawing and state calls answer D3DERR_DEVICELOST until a Reset succeeds.
 */
#include "platform/d3d/Direct3DDevice.h"

#include "platform/d3d/DeviceObjects.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The vertices a draw consumes, or the indices for an indexed one: 4 triangles take 12 as a list
// and 6 as a strip or fan. The 0 for other primitive types is what the draw methods refuse, so
// points and lines never reach the core.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type) {
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}

// Rectangles are half open and must hold at least one pixel: in a 64x64 store {0, 0, 64, 64}
// passes, while {0, 0, 65, 64} and {8, 8, 8, 16} do not. Nothing is clipped, so the copies that
// follow can index pixels without further checks.
bool ValidRect(const RECT& rect, const SurfaceStore& store)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom
        && rect.right <= static_cast<LONG>(store.width) && rect.bottom <= static_cast<LONG>(store.height);
}

RECT WholeOf(const SurfaceStore& store)
{
    return {0, 0, static_cast<LONG>(store.width), static_cast<LONG>(store.height)};
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A windowed back buffer of width or height 0 takes the window's; then any
// size up to the GL limit the device checks anyway.
HRESULT FitBackBufferToWindow(const DeviceCore& core, bool onWindow, D3DPRESENT_PARAMETERS* parameters)
{
    int width = 0;
    int height = 0;
    // Only a missing dimension is filled in: 0x480 on an 800x600 window becomes 800x480. The size
    // goes into the caller's own record, which MakeBackBuffer then reads and where the caller
    // finds it afterwards.
    if (onWindow && parameters->Windowed && (parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0)
        && core.WindowSize(&width, &height)) {
        if (parameters->BackBufferWidth == 0)
            parameters->BackBufferWidth = static_cast<UINT>(width);
        if (parameters->BackBufferHeight == 0)
            parameters->BackBufferHeight = static_cast<UINT>(height);
    }
    // A 0 that could not be filled (no window, full screen, or no window size to be had) ends here
    // as an invalid call.
    if (parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0 || parameters->BackBufferWidth > 16384
        || parameters->BackBufferHeight > 16384)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

bool IsSupportedFormat(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

bool IsDepthFormat(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D16;
}

// The device keeps on the caller's side only what its checks need: the creation record, the swap
// effect, the lost flag and the vertex format. Everything else is in the core. Posted lambdas
// capture values, because the caller's memory may be gone when they run; lambdas given to Call may
// capture references, because the method waits for them.
class Direct3DDevice : public ComObject<IDirect3DDevice9> {
public:
    Direct3DDevice(std::shared_ptr<DeviceCore> core, D3DDEVICE_CREATION_PARAMETERS creation, bool onWindow,
                   D3DSWAPEFFECT swapEffect)
            : core_(std::move(core)),
              creation_(creation),
              onWindow_(onWindow),
              swapEffect_(swapEffect)
    {}

    // Sets the flag and nothing else: the core and its GL objects stay as they are, and a
    // successful Reset is what clears it.
    void Lose() { lost_ = true; }

    HRESULT TestCooperativeLevel() override { return lost_ ? D3DERR_DEVICELOST : D3D_OK; }

    HRESULT GetDeviceCaps(D3DCAPS9* caps) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (caps == nullptr)
            return D3DERR_INVALIDCALL;
        *caps = core_->Caps();
        // The ordinal is taken from the creation parameters, as the caller named it, and not from
        // the core's record.
        caps->AdapterOrdinal = creation_.AdapterOrdinal;
        return D3D_OK;
    }

    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (parameters == nullptr)
            return D3DERR_INVALIDCALL;
        *parameters = creation_;
        return D3D_OK;
    }

    // Does not look at lost_, since this is the way back from a loss. On failure the flag and the
    // swap effect keep their old values, so a lost device stays lost and can be reset again.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override
    {
        if (parameters == nullptr)
            return D3DERR_INVALIDCALL;
        // As on Windows, every default-pool object must be gone first.
        if (core_->defaultPoolObjects > 0)
            return D3DERR_INVALIDCALL;
        HRESULT result = D3D_OK;
        core_->thread.Call([&] {
            // The same two steps as at creation, on the GL thread. The window is already attached,
            // so a size of 0 takes the size the window has now.
            result = FitBackBufferToWindow(*core_, onWindow_, parameters);
            if (SUCCEEDED(result))
                result = core_->MakeBackBuffer(*parameters);
        });
        if (SUCCEEDED(result)) {
            // Present tests its rectangles against this, so it changes only once the new back
            // buffer exists.
            swapEffect_ = parameters->SwapEffect;
            lost_ = false;
        }
        return result;
    }

    // Rectangles are taken with the copy swap effect only, as Direct3D does.
    HRESULT Present(const RECT* source, const RECT* destination, HWND, const void*) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (!onWindow_) {
            // Without a window the back buffer is the picture: only wait for the frame.
            core_->thread.Call([] { glFinish(); });
            return D3D_OK;
        }
        if ((source != nullptr || destination != nullptr) && swapEffect_ != D3DSWAPEFFECT_COPY)
            return D3DERR_INVALIDCALL;
        // Only an empty or reversed destination is refused. It is not held against the window's
        // size here, unlike the source, which must lie inside the back buffer.
        if (destination != nullptr
            && (destination->left >= destination->right || destination->top >= destination->bottom))
            return D3DERR_INVALIDCALL;
        HRESULT result = D3D_OK;
        core_->thread.Call([&] {
            // The back buffer is looked up on the GL thread, where Reset replaces it, so the check
            // and the presentation see the same one.
            if (source != nullptr && !ValidRect(*source, *core_->BackBuffer()))
                result = D3DERR_INVALIDCALL;
            else
                result = core_->PresentToWindow(source, destination);
        });
        return result;
    }

    HRESULT GetBackBuffer(UINT swapChain, UINT index, DWORD, IDirect3DSurface9** surface) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (swapChain != 0 || index != 0 || surface == nullptr)
            return D3DERR_INVALIDCALL;
        std::shared_ptr<SurfaceStore> store;
        // The store is fetched on the GL thread. What the caller gets is a surface object made for
        // this call over that shared store, not a copy of the pixels.
        core_->thread.Call([&] { store = core_->BackBuffer(); });
        return Hand(store, false, surface);
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, void*) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        // Textures live in the default or managed pool, and a render target in the default pool
        // only.
        if (texture == nullptr || width == 0 || height == 0 || !IsSupportedFormat(format)
            || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED)
            || ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT))
            return D3DERR_INVALIDCALL;
        const D3DCAPS9 caps = core_->Caps();
        if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
            return D3DERR_INVALIDCALL;
        // The length of the chain down to 1x1, the longer side deciding: 256x64 halves eight
        // times, which makes 9 levels.
        UINT fullChain = 1;
        for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
            ++fullChain;
        // Levels of 0 asks for the whole chain, and a request for more than the chain holds is cut
        // to it: 12 levels of a 256x64 texture become 9.
        const UINT count = levels == 0 ? fullChain : std::min(levels, fullChain);
        std::vector<std::shared_ptr<SurfaceStore>> stores;
        for (UINT i = 0; i < count; ++i) {
            // Each side is halved per level and held at 1 once it runs out: level 7 of 256x64 is
            // 2x1, since 64 >> 7 is 0.
            auto store = core_->NewStore(std::max(1u, width >> i), std::max(1u, height >> i), format, pool, usage);
            // A managed level keeps its pixels on the CPU as well, zeroed here; a default-pool
            // level has no such copy.
            if (pool == D3DPOOL_MANAGED)
                store->pixels.assign(static_cast<size_t>(store->width) * store->height, 0);
            stores.push_back(store);
        }
        HRESULT result = D3D_OK;
        // The levels go to the core together, and only when this succeeds are the stores moved
        // into the texture object. On failure they are dropped and *texture is not written.
        core_->thread.Call([&] { result = core_->MakeTexture(stores); });
        if (FAILED(result))
            return result;
        ComPtr<DeviceTexture> object = MakeComObject<DeviceTexture>(core_, std::move(stores));
        if (!object)
            return E_OUTOFMEMORY;
        *texture = object.Detach();
        return D3D_OK;
    }

    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL,
                               IDirect3DSurface9** surface, void*) override
    {
        // The format is checked here and the rest in MakeRenderbufferSurface, so a wrong format is
        // an invalid call even on a lost device.
        if (!IsSupportedFormat(format))
            return D3DERR_INVALIDCALL;
        return MakeRenderbufferSurface(width, height, format, D3DUSAGE_RENDERTARGET, multiSample, surface);
    }

    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD,
                                      BOOL, IDirect3DSurface9** surface, void*) override
    {
        if (!IsDepthFormat(format))
            return D3DERR_INVALIDCALL;
        return MakeRenderbufferSurface(width, height, format, D3DUSAGE_DEPTHSTENCIL, multiSample, surface);
    }

    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* destinationPoint) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        // Null for a null surface and for one of another device, so both are refused by the same
        // test below.
        DeviceSurface* from = OwnSurface(source);
        DeviceSurface* to = OwnSurface(destination);
        if (from == nullptr || to == nullptr || from->Store()->pool != D3DPOOL_SYSTEMMEM
            || to->Store()->pool != D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
        // Planar surfaces branch off before the texture test, because a planar destination has its
        // textures in planes and not in texture.
        if (from->Store()->IsPlanar() || to->Store()->IsPlanar())
            return UpdatePlanar(*from->Store(), sourceRect, *to->Store(), destinationPoint);
        if (to->Store()->texture == nullptr)
            return D3DERR_INVALIDCALL;
        const SurfaceStore& in = *from->Store();
        const RECT area = sourceRect != nullptr ? *sourceRect : WholeOf(in);
        const POINT at = destinationPoint != nullptr ? *destinationPoint : POINT{0, 0};
        // The source's size moved to the destination point: {10, 20, 42, 52} sent to (100, 0)
        // gives {100, 0, 132, 32}. Source and target thus always have the same size, and nothing
        // is scaled.
        const RECT target{at.x, at.y, at.x + area.right - area.left, at.y + area.bottom - area.top};
        if (!ValidRect(area, in) || !ValidRect(target, *to->Store()))
            return D3DERR_INVALIDCALL;
        HRESULT result = D3D_OK;
        core_->thread.Call([&] {
            // Takes away an error flag left by earlier GL work, so that it is not mistaken for a
            // failure of this upload.
            glGetError();
            // The pointer is moved to the rectangle's first pixel and the row step stays the whole
            // source width: in a 256 wide surface, top 20 and left 10 start at word 20 * 256 + 10
            // = 5130.
            core_->UploadLevel(*to->Store(), target,
                               in.pixels.data() + static_cast<size_t>(area.top) * in.width + area.left, in.width);
            result = GlResult();
        });
        return result;
    }

    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        DeviceSurface* from = OwnSurface(renderTarget);
        DeviceSurface* to = OwnSurface(destination);
        // The copy goes pixel for pixel into system memory, so both sizes must be equal; depth and
        // planar surfaces have no colour words to read back.
        if (from == nullptr || to == nullptr || to->Store()->pool != D3DPOOL_SYSTEMMEM
            || from->Store()->pool != D3DPOOL_DEFAULT || from->Store()->IsDepth() || from->Store()->IsPlanar()
            || to->Store()->IsPlanar() || from->Store()->width != to->Store()->width
            || from->Store()->height != to->Store()->height)
            return D3DERR_INVALIDCALL;
        HRESULT result = D3D_OK;
        // Waits for the GL thread, since the caller may lock the destination as soon as this
        // returns.
        core_->thread.Call([&] { result = core_->ReadPixels(*from->Store(), *to->Store()); });
        return result;
    }

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        DeviceSurface* from = OwnSurface(source);
        DeviceSurface* to = OwnSurface(destination);
        // A multisampled source is accepted but a multisampled destination is not, so this is also
        // the way to resolve a multisampled render target. A planar surface may be the source
        // only.
        if (from == nullptr || to == nullptr || from->Store()->pool != D3DPOOL_DEFAULT
            || to->Store()->pool != D3DPOOL_DEFAULT || from->Store()->IsDepth() || to->Store()->IsDepth()
            || to->Store()->samples > 1 || to->Store()->IsPlanar())
            return D3DERR_INVALIDCALL;
        // A null rectangle stands for the whole surface. The two may differ in size, in which case
        // the filter applies.
        const RECT fromRect = sourceRect != nullptr ? *sourceRect : WholeOf(*from->Store());
        const RECT toRect = destinationRect != nullptr ? *destinationRect : WholeOf(*to->Store());
        if (!ValidRect(fromRect, *from->Store()) || !ValidRect(toRect, *to->Store()))
            return D3DERR_INVALIDCALL;
        HRESULT result = D3D_OK;
        // A planar source has to be turned from its planes into colour, which a plain blit cannot
        // do, so it takes a path of its own.
        if (from->Store()->IsPlanar())
            core_->thread.Call(
                [&] { result = core_->ConvertPlanar(*from->Store(), fromRect, *to->Store(), toRect, filter); });
        else
            core_->thread.Call([&] { result = core_->Blit(*from->Store(), fromRect, *to->Store(), toRect, filter); });
        return result;
    }

    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        DeviceSurface* target = OwnSurface(surface);
        if (target == nullptr || target->Store()->pool != D3DPOOL_DEFAULT || target->Store()->IsDepth()
            || target->Store()->IsPlanar())
            return D3DERR_INVALIDCALL;
        // Without a rectangle the whole surface is filled. A given one must lie inside the
        // surface, as it is refused and not clipped.
        const RECT area = rect != nullptr ? *rect : WholeOf(*target->Store());
        if (!ValidRect(area, *target->Store()))
            return D3DERR_INVALIDCALL;
        HRESULT result = D3D_OK;
        core_->thread.Call([&] { result = core_->ColorFill(*target->Store(), area, colour); });
        return result;
    }

    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void*) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        // Planar formats are sorted out first because they are allowed in the default pool too,
        // while the colour surfaces made below are for system memory only.
        if (surface != nullptr && width != 0 && height != 0 && IsPlanarFormat(format))
            return MakePlanarSurface(width, height, format, pool, surface);
        if (surface == nullptr || width == 0 || height == 0 || !IsSupportedFormat(format) || pool != D3DPOOL_SYSTEMMEM)
            return D3DERR_INVALIDCALL;
        // The size is checked before the pixels are allocated.
        const D3DCAPS9 caps = core_->Caps();
        if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
            return D3DERR_INVALIDCALL;
        auto store = core_->NewStore(width, height, format, pool, 0);
        store->pixels.assign(static_cast<size_t>(width) * height, 0);
        return Hand(store, false, surface);
    }

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        DeviceSurface* target = OwnSurface(surface);
        // Only target 0 exists, and it cannot be taken away: a null surface gives a null target
        // and is refused. A texture level passes if its texture was created with render target
        // usage.
        if (index != 0 || target == nullptr || !(target->Store()->usage & D3DUSAGE_RENDERTARGET))
            return D3DERR_INVALIDCALL;
        auto store = target->Store();
        // The lambda holds the store, so the caller may release the surface before it runs. The
        // core goes in as a plain pointer, because the thread is part of the core and a shared
        // pointer in its queue would make the core hold itself.
        core_->thread.Post([core = core_.get(), store] { core->SetRenderTarget(store); });
        return D3D_OK;
    }

    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (index != 0 || surface == nullptr)
            return D3DERR_INVALIDCALL;
        std::shared_ptr<SurfaceStore> store;
        core_->thread.Call([&] { store = core_->RenderTarget(); });
        return Hand(store, false, surface);
    }

    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        DeviceSurface* depth = OwnSurface(surface);
        // Null is valid here and means drawing without a depth buffer; only a surface that is
        // foreign or no depth surface is refused.
        if (surface != nullptr && (depth == nullptr || !depth->Store()->IsDepth()))
            return D3DERR_INVALIDCALL;
        auto store = depth != nullptr ? depth->Store() : nullptr;
        core_->thread.Post([core = core_.get(), store] { core->SetDepth(store); });
        return D3D_OK;
    }

    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (surface == nullptr)
            return D3DERR_INVALIDCALL;
        std::shared_ptr<SurfaceStore> store;
        core_->thread.Call([&] { store = core_->Depth(); });
        // No depth surface is an answer of its own, with the pointer cleared, and not an invalid
        // call.
        if (store == nullptr) {
            *surface = nullptr;
            return D3DERR_NOTFOUND;
        }
        return Hand(store, false, surface);
    }

    HRESULT BeginScene() override { return lost_ ? D3DERR_DEVICELOST : D3D_OK; }

    HRESULT EndScene() override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        // Hands the commands so far to the driver without waiting for them; Present is where a
        // device without a window waits for the frame.
        core_->thread.Post([] { glFlush(); });
        return D3D_OK;
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (count > 0 && rects == nullptr)
            return D3DERR_INVALIDCALL;
        // The rectangles are copied, as the caller's array may be gone when the clear runs. With a
        // null array the range is empty, and the core receives an empty list.
        std::vector<D3DRECT> list(rects, rects + (rects != nullptr ? count : 0));
        core_->thread.Post([core = core_.get(), list = std::move(list), flags, colour, z, stencil] {
            core->Clear(list, flags, colour, z, stencil);
        });
        return D3D_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (matrix == nullptr || (state != D3DTS_WORLD && state != D3DTS_VIEW && state != D3DTS_PROJECTION))
            return D3DERR_INVALIDCALL;
        // Transform answers the core's own matrix, so it is written on the GL thread only. The
        // test above leaves it just the three states the device keeps.
        core_->thread.Post([core = core_.get(), state, value = *matrix] { *core->Transform(state) = value; });
        return D3D_OK;
    }

    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (matrix == nullptr || (state != D3DTS_WORLD && state != D3DTS_VIEW && state != D3DTS_PROJECTION))
            return D3DERR_INVALIDCALL;
        // A getter waits for the GL thread, which owns the value, and so may write straight
        // through the caller's pointer.
        core_->thread.Call([&] { *matrix = *core_->Transform(state); });
        return D3D_OK;
    }

    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (viewport == nullptr)
            return D3DERR_INVALIDCALL;
        core_->thread.Post([core = core_.get(), value = *viewport] { core->SetViewport(value); });
        return D3D_OK;
    }

    HRESULT GetViewport(D3DVIEWPORT9* viewport) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (viewport == nullptr)
            return D3DERR_INVALIDCALL;
        core_->thread.Call([&] { *viewport = core_->Viewport(); });
        return D3D_OK;
    }

    HRESULT SetMaterial(const D3DMATERIAL9* material) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (material == nullptr)
            return D3DERR_INVALIDCALL;
        core_->thread.Post([core = core_.get(), value = *material] { core->SetMaterial(value); });
        return D3D_OK;
    }

    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        // The index selects a light in the core later, on another thread and with no way to report
        // back, so the range is checked here.
        if (light == nullptr || index >= kMaxLights)
            return D3DERR_INVALIDCALL;
        core_->thread.Post([core = core_.get(), index, value = *light] { core->SetLight(index, value); });
        return D3D_OK;
    }

    HRESULT LightEnable(DWORD index, BOOL enable) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (index >= kMaxLights)
            return D3DERR_INVALIDCALL;
        // A BOOL may hold any nonzero value, so it is turned into a bool before the core sees it.
        core_->thread.Post([core = core_.get(), index, enable] { core->EnableLight(index, enable != 0); });
        return D3D_OK;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        // No state is refused here: the call answers D3D_OK whatever the state and value are, and
        // the core deals with them later.
        core_->thread.Post([core = core_.get(), state, value] { core->SetRenderState(state, value); });
        return D3D_OK;
    }

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        auto* object = dynamic_cast<DeviceTexture*>(texture);
        // A null texture empties the stage. One that is not a DeviceTexture, or that belongs to
        // another core, is refused because its GL name means nothing in this context.
        if (stage >= 8 || (texture != nullptr && (object == nullptr || &object->Core() != core_.get())))
            return D3DERR_INVALIDCALL;
        // Level 0 stands for the texture. The posted lambda shares its store, so the store
        // outlives a release of the texture object until the work has run.
        auto level0 = object != nullptr ? object->Level(0) : nullptr;
        core_->thread.Post([core = core_.get(), stage, level0] { core->SetTexture(stage, level0); });
        return D3D_OK;
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (stage >= 8)
            return D3DERR_INVALIDCALL;
        core_->thread.Post([core = core_.get(), stage, type, value] { core->SetStageState(stage, type, value); });
        return D3D_OK;
    }

    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        // There are 16 samplers but 8 texture stages, so sampler indices 8 to 15 are accepted here
        // and refused in the stage calls.
        if (sampler >= 16)
            return D3DERR_INVALIDCALL;
        core_->thread.Post([core = core_.get(), sampler, type, value] { core->SetSamplerState(sampler, type, value); });
        return D3D_OK;
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        const UINT count = VertexCount(type, primitiveCount);
        // The stride is held against the vertex format last given to SetFVF, so that call has to
        // come before the draw.
        if (vertices == nullptr || count == 0 || !StrideFits(stride))
            return D3DERR_INVALIDCALL;
        const auto* bytes = static_cast<const std::uint8_t*>(vertices);
        // The caller may reuse its array as soon as this returns, while the draw runs later, so
        // count * stride bytes are copied now: 2 triangles of a list at a stride of 24 make 6 * 24
        // = 144 bytes.
        std::vector<std::uint8_t> copy(bytes, bytes + static_cast<size_t>(count) * stride);
        core_->thread.Post([core = core_.get(), type, copy = std::move(copy), stride, count] {
            // The empty index list with a count of 0 marks a draw without indices.
            core->Draw(type, copy, stride, count, {}, false, 0);
        });
        return D3D_OK;
    }

    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT, UINT vertexCount, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        const UINT indexCount = VertexCount(type, primitiveCount);
        const bool wide = indexFormat == D3DFMT_INDEX32;
        // Indices come as 16 or 32 bits and in no other format; the flag goes along to the core,
        // which receives them as plain bytes.
        if (vertices == nullptr || indices == nullptr || indexCount == 0 || vertexCount == 0 || !StrideFits(stride)
            || (!wide && indexFormat != D3DFMT_INDEX16))
            return D3DERR_INVALIDCALL;
        const size_t indexSize = wide ? 4 : 2;
        const auto* indexBytes = static_cast<const std::uint8_t*>(indices);
        // The indices are copied before they are checked, so the values tested below are the very
        // ones drawn, whatever the caller does to its array meanwhile.
        std::vector<std::uint8_t> indexCopy(indexBytes, indexBytes + indexCount * indexSize);
        // An index past the vertices would read outside the caller's array.
        for (UINT i = 0; i < indexCount; ++i) {
            std::uint32_t index = 0;
            // A wide index is copied out as 4 bytes; a narrow one is put together from its low
            // byte first, so 0x34 0x12 gives 0x1234.
            if (wide)
                std::memcpy(&index, indexCopy.data() + i * 4, 4);
            else
                index = static_cast<std::uint32_t>(indexCopy[i * 2] | (indexCopy[i * 2 + 1] << 8));
            // One bad index refuses the whole draw before anything is posted. With 4 vertices,
            // indices 0 to 3 pass.
            if (index >= vertexCount)
                return D3DERR_INVALIDCALL;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(vertices);
        std::vector<std::uint8_t> copy(bytes, bytes + static_cast<size_t>(vertexCount) * stride);
        core_->thread.Post([core = core_.get(), type, copy = std::move(copy), stride, vertexCount,
                            indexCopy = std::move(indexCopy), wide,
                            indexCount] { core->Draw(type, copy, stride, vertexCount, indexCopy, wide, indexCount); });
        return D3D_OK;
    }

    HRESULT SetFVF(DWORD fvf) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (!LayoutOfFvf(fvf).valid)
            return D3DERR_INVALIDCALL;
        // The format is kept twice: here for the stride checks on the caller's thread, and in the
        // core for the draws. Both change only for a format LayoutOfFvf accepts, so a refused one
        // leaves the earlier format in use.
        fvf_ = fvf;
        core_->thread.Post([core = core_.get(), fvf] { core->SetFvf(fvf); });
        return D3D_OK;
    }

    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        // Null is what the device already works with, so it succeeds; there are no vertex shaders,
        // and any object is refused.
        return shader == nullptr ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;

    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        auto* object = dynamic_cast<DevicePixelShader*>(shader);
        if (shader != nullptr && object == nullptr)
            return D3DERR_INVALIDCALL;
        // The text is copied out of the shader object, so the object may be released before the
        // core receives it. Null hands over an empty text.
        std::string glsl = object != nullptr ? object->Glsl() : std::string();
        core_->thread.Post([core = core_.get(), glsl = std::move(glsl)] { core->SetPixelShader(glsl); });
        return D3D_OK;
    }

    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        // There are 8 registers. Start is tested first because 8 - start would wrap for anything
        // larger; with start 6 a count of 2 passes and 3 does not.
        if (data == nullptr || start > 8 || count > 8 - start)
            return D3DERR_INVALIDCALL;
        // A register is four floats, so a count of 2 copies 8 values.
        std::vector<float> values(data, data + count * 4);
        core_->thread.Post(
            [core = core_.get(), start, values = std::move(values)] { core->SetConstants(start, values); });
        return D3D_OK;
    }

private:
    // A surface of this device, or null: another device's surface lives in another GL
    // context and its stores are that device's, so a copy or draw with it is refused.
    DeviceSurface* OwnSurface(IDirect3DSurface9* surface) const
    {
        DeviceSurface* object = SurfaceOf(surface);
        // Surfaces are matched by the core they were made with, which is the same object for
        // everything one device creates.
        return object != nullptr && &object->Core() == core_.get() ? object : nullptr;
    }

    // A stride larger than the format needs is fine, as vertices may carry extra bytes. A smaller
    // one is refused, since the last vertex would be read past the end of the copied data.
    bool StrideFits(UINT stride) const
    {
        const VertexLayout layout = LayoutOfFvf(fvf_);
        return layout.valid && stride >= static_cast<UINT>(layout.stride);
    }

    // Wraps a store in a new surface object and gives the caller its one reference. Counted is
    // true for surfaces created in the default pool, and false for those in system memory and
    // those handed out by the getters. *surface is written on success only.
    HRESULT Hand(const std::shared_ptr<SurfaceStore>& store, bool counted, IDirect3DSurface9** surface)
    {
        ComPtr<DeviceSurface> object = MakeComObject<DeviceSurface>(core_, store, counted);
        if (!object)
            return E_OUTOFMEMORY;
        *surface = object.Detach();
        return D3D_OK;
    }

    HRESULT MakePlanarSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface)
    {
        if (pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
        const D3DCAPS9 caps = core_->Caps();
        // The size is tested before the store is made, since the planar bytes are allocated from
        // it.
        if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
            return D3DERR_INVALIDCALL;
        auto store = core_->NewStore(width, height, format, pool, 0);
        // Black: Y at 16, chroma at its middle.
        const PlanarLayout layout = PlanarLayoutOf(format, width, height);
        // All bytes are set to the chroma middle first, then the luma plane, which comes first in
        // the layout, is overwritten: with a pitch of 64 and a height of 48 that is the first 3072
        // bytes. Zeros throughout would not show as black.
        store->planar.assign(layout.bytes, 128);
        std::fill_n(store->planar.begin(), static_cast<size_t>(layout.pitch) * height, std::uint8_t{16});
        // Only a default-pool surface has a texture for each plane. A system-memory one reaches GL
        // through UploadPicture when it is copied to a colour surface.
        if (pool == D3DPOOL_DEFAULT) {
            HRESULT result = D3D_OK;
            core_->thread.Call([&] { result = MakePlaneTextures(*store); });
            if (FAILED(result))
                return result;
        }
        return Hand(store, pool == D3DPOOL_DEFAULT, surface);
    }

    // A whole planar picture into a default-pool surface of the same format and size,
    // or a rectangle of it converted into a colour surface at the point.
    HRESULT UpdatePlanar(SurfaceStore& from, const RECT* sourceRect, SurfaceStore& to, const POINT* at)
    {
        // Planar to colour is a conversion and takes any rectangle. The other way round is not
        // offered and falls to the refusal below.
        if (from.IsPlanar() && !to.IsPlanar())
            return ConvertIntoColour(from, sourceRect, to, at);
        const RECT whole = WholeOf(from);
        // Naming the full rectangle counts as the whole picture, just like null: {0, 0, 640, 480}
        // of a 640x480 picture passes, anything smaller does not.
        const bool wholeSource = sourceRect == nullptr
            || (sourceRect->left == 0 && sourceRect->top == 0 && sourceRect->right == whole.right
                && sourceRect->bottom == whole.bottom);
        if (!from.IsPlanar() || !to.IsPlanar() || from.format != to.format || from.width != to.width
            || from.height != to.height || !wholeSource || (at != nullptr && (at->x != 0 || at->y != 0)))
            return D3DERR_INVALIDCALL;
        // The bytes are copied on the caller's thread, and UploadPlanes then fills the plane
        // textures from them. The destination keeps its own copy, so the source may change
        // afterwards.
        to.planar = from.planar;
        HRESULT result = D3D_OK;
        core_->thread.Call([&] { result = UploadPlanes(to); });
        return result;
    }

    // Uploads the system-memory picture's bytes into an upload picture and converts the
    // rectangle from it, each pixel with its own chroma sample, as a copy without
    // filtering. A whole picture into a whole texture level is not converted here: the
    // level stands for the picture, so the draw that samples it converts as it goes,
    // and a frame of video costs no pass of its own.
    HRESULT ConvertIntoColour(SurfaceStore& from, const RECT* sourceRect, SurfaceStore& to, const POINT* at)
    {
        const RECT area = sourceRect != nullptr ? *sourceRect : WholeOf(from);
        const POINT point = at != nullptr ? *at : POINT{0, 0};
        const RECT target{point.x, point.y, point.x + area.right - area.left, point.y + area.bottom - area.top};
        // Both rectangles must lie wholly inside their surfaces, which also means that a picture
        // larger than the destination needs a source rectangle that fits.
        if (to.IsDepth() || to.samples > 1 || !ValidRect(area, from) || !ValidRect(target, to))
            return D3DERR_INVALIDCALL;
        // The level can stand for the picture only if nothing of either is left out and it is a
        // texture level, which a draw can sample. A 640x480 picture in a 640x480 level qualifies;
        // in a 1024x512 level it is converted, and so it is for a renderbuffer target.
        const bool whole = SameRect(area, WholeOf(from)) && SameRect(target, WholeOf(to)) && to.texture != nullptr;
        HRESULT result = D3D_OK;
        core_->thread.Call([&] {
            std::shared_ptr<const SurfaceStore> picture;
            // Runs first on both paths: the picture it answers has its planes in GL, which the
            // conversion and a later draw both sample.
            result = UploadPicture(from, &picture);
            if (FAILED(result))
                return;
            // Set on the GL thread, where draws look at it. The level shares ownership of the
            // picture, so it does not depend on the system-memory surface staying alive.
            if (whole)
                to.picture = std::move(picture);
            else
                result = core_->ConvertPlanar(*picture, area, to, target, D3DTEXF_POINT);
        });
        return result;
    }

    HRESULT MakeRenderbufferSurface(UINT width, UINT height, D3DFORMAT format, DWORD usage,
                                    D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface9** surface)
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        // Shared by render targets and depth surfaces, which differ only in format and usage; both
        // go to the default pool.
        if (surface == nullptr || width == 0 || height == 0)
            return D3DERR_INVALIDCALL;
        auto store = core_->NewStore(width, height, format, D3DPOOL_DEFAULT, usage);
        // The multisample type is the sample count itself, with D3DMULTISAMPLE_NONE as 0.
        store->samples = multiSample;
        HRESULT result = D3D_OK;
        core_->thread.Call([&] {
            GLint maxSamples = 0;
            // The limit belongs to the context and can be asked only where the context is current,
            // so this check runs in the lambda and not with the others.
            glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
            const D3DCAPS9 caps = core_->Caps();
            // Tested before MakeRenderbuffer, so an oversized request is an invalid call and no GL
            // object is made for it. With a limit of 4, a type of 8 is refused.
            if (static_cast<GLint>(multiSample) > maxSamples || width > caps.MaxTextureWidth
                || height > caps.MaxTextureHeight)
                result = D3DERR_INVALIDCALL;
            else
                result = core_->MakeRenderbuffer(*store);
        });
        if (FAILED(result))
            return result;
        return Hand(store, true, surface);
    }

    // Shared with the surfaces and textures, which are made with the same pointer; comparing it is
    // how the device knows its own objects.
    std::shared_ptr<DeviceCore> core_;
    D3DDEVICE_CREATION_PARAMETERS creation_;
    // Fixed at creation: a Reset can change the back buffer, but it neither adds a window nor
    // takes one away.
    const bool onWindow_;
    // This and the two fields below are atomic because methods read and write them on the caller's
    // thread without a lock or a trip to the GL thread.
    std::atomic<D3DSWAPEFFECT> swapEffect_;
    std::atomic<bool> lost_{false};
    std::atomic<DWORD> fvf_{0};
};

// The token stream of D3DXAssembleShader: the version token, the length of the
// GLSL text in bytes, then the text.
HRESULT Direct3DDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    if (lost_)
        return D3DERR_DEVICELOST;
    // Only the version token is compared; the length in function[1] is taken as the caller states
    // it.
    if (function == nullptr || shader == nullptr || function[0] != D3DPS_VERSION(1, 1))
        return D3DERR_INVALIDCALL;
    // The text starts after two 4-byte tokens and needs no terminator, as its length is given:
    // with a length of 40 it is bytes 8 to 47 of the stream.
    std::string glsl(reinterpret_cast<const char*>(function + 2), function[1]);
    // The shader object holds only the text and no core, which is why SetPixelShader has no owner
    // to compare and the same shader may be set on several devices.
    ComPtr<DevicePixelShader> object = MakeComObject<DevicePixelShader>(std::move(glsl));
    if (!object)
        return E_OUTOFMEMORY;
    *shader = object.Detach();
    return D3D_OK;
}

}

// Starts a core, gives it its window and back buffer, and only then wraps it in a device. A
// failure at any step returns with *device null, and the core goes with its last reference.
HRESULT CreateDeviceOn(UINT adapter, HWND focusWindow, DWORD behaviour, D3DPRESENT_PARAMETERS* parameters,
                       std::uintptr_t nativeWindow, IDirect3DDevice9** device)
{
    if (parameters == nullptr || device == nullptr)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    auto core = std::make_shared<DeviceCore>();
    // The core must be started before any work is given to its thread, and without a context there
    // is no device.
    if (!core->Start())
        return D3DERR_NOTAVAILABLE;
    const bool onWindow = nativeWindow != 0;
    HRESULT result = D3D_OK;
    core->thread.Call([&] {
        // The window comes first because fitting a size of 0 asks for the window's size, and the
        // back buffer last because it needs the fitted size. Each step runs only if the ones
        // before it succeeded.
        if (onWindow && !core->AttachWindow(static_cast<EGLNativeWindowType>(nativeWindow)))
            result = D3DERR_NOTAVAILABLE;
        if (SUCCEEDED(result))
            result = FitBackBufferToWindow(*core, onWindow, parameters);
        if (SUCCEEDED(result))
            result = core->MakeBackBuffer(*parameters);
    });
    if (FAILED(result))
        return result;
    // The type is always HAL, the only one CreateDevice lets through. The swap effect is kept for
    // the rectangle check in Present.
    ComPtr<Direct3DDevice> object = MakeComObject<Direct3DDevice>(
        core, D3DDEVICE_CREATION_PARAMETERS{adapter, D3DDEVTYPE_HAL, focusWindow, behaviour}, onWindow,
        parameters->SwapEffect);
    if (!object)
        return E_OUTOFMEMORY;
    *device = object.Detach();
    return D3D_OK;
}

void SimulateDeviceLossForTests(IDirect3DDevice9* device)
{
    // The cast gives null for a null pointer or a device of another class, and the call then does
    // nothing.
    if (auto* object = dynamic_cast<Direct3DDevice*>(device))
        object->Lose();
}

HRESULT ReadSurfacePixels(IDirect3DSurface9* surface, std::vector<std::uint32_t>* pixels, UINT* width, UINT* height)
{
    DeviceSurface* object = SurfaceOf(surface);
    if (object == nullptr || pixels == nullptr || object->Store()->IsDepth() || object->Store()->IsPlanar())
        return D3DERR_INVALIDCALL;
    // The size is reported before anything is read, so it is filled in even when the read then
    // fails.
    SurfaceStore& store = *object->Store();
    *width = store.width;
    *height = store.height;
    // System-memory and managed surfaces are answered from their CPU words, without a trip to the
    // GL thread.
    if (!store.pixels.empty() && store.pool != D3DPOOL_DEFAULT) {
        *pixels = store.pixels;
        return D3D_OK;
    }
    // A plain store to receive the words: it has a size and pixels but no GL objects and no
    // thread, so it can live on the stack here.
    SurfaceStore copy;
    copy.width = store.width;
    copy.height = store.height;
    copy.pixels.assign(static_cast<size_t>(store.width) * store.height, 0);
    HRESULT result = D3D_OK;
    object->Core().thread.Call([&] { result = object->Core().ReadPixels(store, copy); });
    // The caller's vector is replaced only after a successful read and otherwise keeps what it
    // had.
    if (SUCCEEDED(result))
        *pixels = std::move(copy.pixels);
    return result;
}

// Writes a block of words into a surface: into the CPU copy where there is one, and into the GL
// texture unless the surface is in system memory. The rectangle says where the block goes; rows
// points at its first row, not at the surface's origin.
HRESULT WriteSurfacePixels(IDirect3DSurface9* surface, const RECT& rect, const std::uint32_t* rows,
                           std::ptrdiff_t pitchWords)
{
    DeviceSurface* object = SurfaceOf(surface);
    if (object == nullptr || rows == nullptr || !ValidRect(rect, *object->Store()) || object->Store()->IsDepth()
        || object->Store()->IsPlanar() || object->Store()->samples > 1)
        return D3DERR_INVALIDCALL;
    SurfaceStore& store = *object->Store();
    const size_t width = static_cast<size_t>(rect.right - rect.left);
    std::vector<std::uint32_t> packed;
    packed.reserve(width * static_cast<size_t>(rect.bottom - rect.top));
    // The rows are packed without gaps. The pitch is signed and counts words, so a picture stored
    // bottom up works too: with rows at its last line and a pitch of -640, row 2 is read from rows
    // - 1280.
    for (LONG y = 0; y < rect.bottom - rect.top; ++y)
        packed.insert(packed.end(), rows + y * pitchWords, rows + y * pitchWords + width);
    // The CPU copy has to follow, or a later read of a managed surface would answer the old words.
    // Row y lands at (top + y) * width + left of the store: top 2 and left 3 in a 16 wide surface
    // start at word 35.
    if (!store.pixels.empty()) {
        for (LONG y = 0; y < rect.bottom - rect.top; ++y)
            std::copy_n(packed.data() + y * width, width,
                        store.pixels.data() + static_cast<size_t>(rect.top + y) * store.width + rect.left);
    }
    if (store.pool == D3DPOOL_SYSTEMMEM)
        return D3D_OK;
    // What is left needs a texture level to upload to; a surface held in a renderbuffer has none
    // and is refused.
    if (store.texture == nullptr)
        return D3DERR_INVALIDCALL;
    HRESULT result = D3D_OK;
    object->Core().thread.Call([&] {
        glGetError();
        // The packed rows are exactly as wide as the rectangle, so that width is also the row
        // step.
        object->Core().UploadLevel(store, rect, packed.data(), width);
        result = GlResult();
    });
    return result;
}
