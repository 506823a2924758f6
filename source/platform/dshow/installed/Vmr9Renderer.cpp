/*
 * Moves each incoming sample through a staging surface into a surface of the advised allocator,
 * then hands that to the presenter. The calls that set the type, the allocator or the device
 * record their state under lock_; surfacesDue_ marks that new surfaces are needed, and
 * AllocateSurfacesIfDue acts on it from SetMediaType and DoRenderSample. The allocator and
 * presenter are called through copied references with lock_ released, because the allocator can
 * call back into methods here that take it. A frame is shown once renderless mode, an allocator, a
 * device and a media type are all in place; until then it is dropped with S_OK.
 */
#include "platform/dshow/installed/Vmr9Renderer.h"

#include "platform/d3d/PlanarFormats.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/installed/Rgb32Picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr DWORD kMaxStreams = 16;
// Both the allocator's surface and the RGB32 staging surface use this format, so for RGB32
// pictures UpdateSurface has no conversion to do.
constexpr D3DFORMAT kSurfaceFormat = D3DFMT_X8R8G8B8;

// The header of a type the renderer takes, with its planar format (empty for RGB32).
const BITMAPINFOHEADER* PictureHeaderOf(const AM_MEDIA_TYPE& type, std::optional<PlanarFormat>* planar)
{
    PlanarFormat format{};
    if (const BITMAPINFOHEADER* header = PlanarHeaderOf(type, &format)) {
        *planar = format;
        return header;
    }
    // An empty format stands for RGB32 but also for a refused type, so callers must test the
    // returned header before they rely on it.
    planar->reset();
    return Rgb32HeaderOf(type);
}

// The staging surface's format: NV12 for NV12 pictures, YV12 for the other planar
// ones (an IYUV picture only has its U and V planes the other way round).
D3DFORMAT StagingFormatOf(const std::optional<PlanarFormat>& planar)
{
    if (!planar)
        return kSurfaceFormat;
    return *planar == PlanarFormat::Nv12 ? D3DFMT_NV12 : D3DFMT_YV12;
}

// Padding between rows is skipped, not copied: with 720 bytes a row and a target pitch of 768, row
// 1 lands at offset 768 and bytes 720 to 767 stay as they were. When neither side has padding the
// plane goes over in one block. The caller guarantees that both buffers hold all the rows.
void CopyRows(const BYTE* from, size_t fromPitch, BYTE* to, size_t toPitch, size_t rowBytes, size_t rows)
{
    if (fromPitch == rowBytes && toPitch == rowBytes) {
        std::memcpy(to, from, rowBytes * rows);
        return;
    }
    for (size_t row = 0; row < rows; ++row)
        std::memcpy(to + row * toPitch, from + row * fromPitch, rowBytes);
}

// A planar picture of the header's size from a sample of `length` bytes into the
// locked staging surface, one copy a plane; false, copying nothing, when the sample is
// shorter than the picture or the surface's pitch is not its layout's.
bool CopyPlanarPicture(PlanarFormat format, const BITMAPINFOHEADER& header, const BYTE* sample, size_t length,
                       const D3DLOCKED_RECT& locked)
{
    const LONG width = header.biWidth;
    const LONG height = std::abs(header.biHeight);
    const PlanarLayout from = PlanarPictureLayoutOf(format, width, height);
    const PlanarLayout to =
        PlanarLayoutOf(StagingFormatOf(format), static_cast<UINT>(width), static_cast<UINT>(height));
    // The lock gives one pointer and one pitch for the whole surface, so the chroma planes are
    // found through offsets computed in `to`. These hold only if the real pitch equals the
    // computed one.
    if (length < from.bytes || locked.Pitch != static_cast<INT>(to.pitch))
        return false;
    auto* target = static_cast<BYTE*>(locked.pBits);
    const auto size = [](auto value) { return static_cast<size_t>(value); };
    CopyRows(sample, from.pitch, target, to.pitch, size(width), size(height));
    // NV12 interleaves U and V in a single plane that starts at uOffset, so a row takes two bytes
    // per chroma sample: a 320 pixel wide picture has 160 samples and 320 bytes a row.
    if (format == PlanarFormat::Nv12) {
        CopyRows(sample + from.uOffset, from.chromaPitch, target + to.uOffset, to.chromaPitch, 2 * size(to.chromaWidth),
                 to.chromaHeight);
        return true;
    }
    // Each plane is copied by its own offset on both sides, which is what swaps the order for
    // IYUV. With unpadded rows a 320x240 IYUV picture has U at 76800 and V at 96000, while YV12
    // has V at 76800 and U at 96000.
    CopyRows(sample + from.uOffset, from.chromaPitch, target + to.uOffset, to.chromaPitch, to.chromaWidth,
             to.chromaHeight);
    CopyRows(sample + from.vOffset, from.chromaPitch, target + to.vOffset, to.chromaPitch, to.chromaWidth,
             to.chromaHeight);
    return true;
}
} // namespace

Vmr9Renderer::Vmr9Renderer() : WithInterfaces(Clsid)
{}

Vmr9Renderer::~Vmr9Renderer() = default;

HRESULT Vmr9Renderer::CheckMediaType(const CMediaType* type)
{
    std::optional<PlanarFormat> planar;
    return PictureHeaderOf(*type, &planar) ? S_OK : E_FAIL;
}

HRESULT Vmr9Renderer::SetMediaType(const CMediaType* type)
{
    std::optional<PlanarFormat> planar;
    const BITMAPINFOHEADER* header = PictureHeaderOf(*type, &planar);
    if (!header)
        return E_FAIL;
    {
        // The lock covers only the state change and is released before AllocateSurfacesIfDue calls
        // out to the allocator.
        CriticalSectionLock hold(lock_);
        width_ = header->biWidth;
        // A negative biHeight marks a top-down picture; the surfaces need only the number of rows.
        height_ = std::abs(header->biHeight);
        planar_ = planar;
        surfacesDue_ = true;
        staging_ = nullptr;
    }
    // A renderer that has no allocator yet gets its surfaces before its first frame.
    AllocateSurfacesIfDue();
    return CBaseRenderer::SetMediaType(type);
}

// One lock for all four values keeps the allocator, presenter and user id from the same advise
// call together. The copied references keep the objects alive even if another thread replaces them
// during the frame.
Vmr9Renderer::Presentation Vmr9Renderer::Current()
{
    CriticalSectionLock hold(lock_);
    return {allocator_, presenter_, device_, userId_};
}

HRESULT Vmr9Renderer::AllocateSurfacesIfDue()
{
    Presentation current;
    VMR9AllocationInfo info{};
    bool terminate = false;
    {
        CriticalSectionLock hold(lock_);
        if (!surfacesDue_)
            return S_OK;
        // surfacesDue_ stays set here, so the request is met later, once there is both an
        // allocator and a picture size.
        if (!allocator_ || width_ == 0)
            return VFW_E_WRONG_STATE;
        current = {allocator_, presenter_, device_, userId_};
        info.dwFlags = VMR9AllocFlag_TextureSurface;
        info.dwWidth = static_cast<DWORD>(width_);
        info.dwHeight = static_cast<DWORD>(height_);
        info.Format = kSurfaceFormat;
        info.Pool = D3DPOOL_DEFAULT;
        info.MinBuffers = 1;
        // The aspect ratio is the pixel size itself, which treats pixels as square: 720x576 is
        // passed on as 720:576.
        info.szAspectRatio = {width_, height_};
        info.szNativeSize = {width_, height_};
        // Only surfaces this allocator made earlier need ending first, as after a change of type.
        // A new allocator or device has cleared surfacesMade_, so TerminateDevice is skipped.
        terminate = surfacesMade_;
    }
    if (terminate)
        current.allocator->TerminateDevice(current.userId);
    DWORD count = 1;
    const HRESULT hr = current.allocator->InitializeDevice(current.userId, &info, &count);
    CriticalSectionLock hold(lock_);
    // After a failure this is false, so the retry does not call TerminateDevice a second time.
    surfacesMade_ = SUCCEEDED(hr);
    // A failure is tried again before the next frame.
    surfacesDue_ = FAILED(hr);
    return hr;
}

HRESULT Vmr9Renderer::StagingSurface(IDirect3DDevice9* device, const BITMAPINFOHEADER& header,
                                     const std::optional<PlanarFormat>& planar, ComPtr<IDirect3DSurface9>& staging)
{
    const auto width = static_cast<UINT>(header.biWidth);
    const auto height = static_cast<UINT>(std::abs(header.biHeight));
    const D3DFORMAT format = StagingFormatOf(planar);
    {
        CriticalSectionLock hold(lock_);
        D3DSURFACE_DESC desc{};
        // The kept surface is checked by its own description, so a change of size or format leads
        // to a new one even if staging_ was not cleared.
        if (staging_ && SUCCEEDED(staging_->GetDesc(&desc)) && desc.Width == width && desc.Height == height
            && desc.Format == format) {
            staging = staging_;
            return S_OK;
        }
    }
    ComPtr<IDirect3DSurface9> made;
    // UpdateSurface requires a source in system memory and a target in the default pool, which is
    // why the staging surface is made here and the allocator is asked for D3DPOOL_DEFAULT.
    const HRESULT hr = device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM, &made, nullptr);
    if (FAILED(hr))
        return hr;
    CriticalSectionLock hold(lock_);
    // A device change meanwhile leaves this frame's surface to this frame: the planes it
    // uploads live in the old device's context, so the new device's frames get one of
    // their own.
    if (device_.Get() == device)
        staging_ = made;
    staging = made;
    return S_OK;
}

HRESULT Vmr9Renderer::DoRenderSample(IMediaSample* sample)
{
    // Frames without a place to go are dropped, as the renderer has no window.
    if (FAILED(AllocateSurfacesIfDue()))
        return S_OK;
    const Presentation current = Current();
    std::optional<PlanarFormat> planar;
    const BITMAPINFOHEADER* header = PictureHeaderOf(Input().CurrentMediaType(), &planar);
    BYTE* data = nullptr;
    // A missing piece drops the frame and reports success, while a failing Direct3D or allocator
    // call further down returns its error to the base class.
    if (!current.allocator || !current.presenter || !current.device || !header || FAILED(sample->GetPointer(&data))
        || !data)
        return S_OK;
    ComPtr<IDirect3DSurface9> surface;
    // Index 0 is the one surface that AllocateSurfacesIfDue asked for.
    HRESULT hr = current.allocator->GetSurface(current.userId, 0, 0, &surface);
    if (FAILED(hr))
        return hr;
    ComPtr<IDirect3DSurface9> staging;
    hr = StagingSurface(current.device.Get(), *header, planar, staging);
    if (FAILED(hr))
        return hr;
    D3DLOCKED_RECT locked{};
    hr = staging->LockRect(&locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    // A negative length becomes 0 before the cast; otherwise -1 would turn into a huge size_t and
    // pass the length checks of the copy.
    const size_t length = static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0));
    const bool copied = planar ? CopyPlanarPicture(*planar, *header, data, length, locked)
                               : locked.Pitch > 0
            && CopyPictureRows(*header, data, length, static_cast<BYTE*>(locked.pBits),
                               static_cast<size_t>(locked.Pitch), true);
    // Unlocking comes before the result is tested, so a dropped frame does not leave the kept
    // staging surface locked, and UpdateSurface needs its source unlocked.
    staging->UnlockRect();
    if (!copied)
        return S_OK;
    hr = current.device->UpdateSurface(staging.Get(), nullptr, surface.Get(), nullptr);
    if (FAILED(hr))
        return hr;

    VMR9PresentationInfo info{};
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // A sample without times leaves rtStart and rtEnd at 0.
    if (SUCCEEDED(sample->GetTime(&start, &stop))) {
        info.rtStart = start;
        info.rtEnd = stop;
    }
    // This is a plain pointer; the local `surface` holds the reference until PresentImage returns.
    info.lpSurf = surface.Get();
    const LONG width = header->biWidth;
    const LONG height = std::abs(header->biHeight);
    info.szAspectRatio = {width, height};
    info.rcSrc = {0, 0, width, height};
    info.rcDst = info.rcSrc;
    return current.presenter->PresentImage(current.userId, &info);
}

HRESULT Vmr9Renderer::Run(REFERENCE_TIME start)
{
    // Read before the base class changes the state, so a second Run on a running filter does not
    // start the presenter again.
    const bool starting = State() != State_Running;
    HRESULT hr = CBaseRenderer::Run(start);
    if (FAILED(hr) || !starting)
        return hr;
    const Presentation current = Current();
    if (current.presenter)
        current.presenter->StartPresenting(current.userId);
    return hr;
}

HRESULT Vmr9Renderer::Stop()
{
    // The state must be read first, since the base class's Stop changes it.
    const bool presenting = State() == State_Running;
    const HRESULT hr = CBaseRenderer::Stop();
    const Presentation current = Current();
    if (presenting && current.presenter)
        current.presenter->StopPresenting(current.userId);
    return hr;
}

HRESULT Vmr9Renderer::SetNumberOfStreams(DWORD maxStreams)
{
    // Zero and 17 are refused, 16 is accepted. The count is only kept for GetNumberOfStreams;
    // allocation still asks for a single surface.
    if (maxStreams < 1 || maxStreams > kMaxStreams)
        return E_INVALIDARG;
    CriticalSectionLock hold(lock_);
    streams_ = maxStreams;
    return S_OK;
}

HRESULT Vmr9Renderer::GetNumberOfStreams(DWORD* maxStreams)
{
    if (!maxStreams)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *maxStreams = streams_;
    return S_OK;
}

HRESULT Vmr9Renderer::SetRenderingPrefs(DWORD preferences)
{
    CriticalSectionLock hold(lock_);
    renderingPrefs_ = preferences;
    return S_OK;
}

HRESULT Vmr9Renderer::GetRenderingPrefs(DWORD* preferences)
{
    if (!preferences)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *preferences = renderingPrefs_;
    return S_OK;
}

HRESULT Vmr9Renderer::SetRenderingMode(DWORD mode)
{
    if (mode != VMR9Mode_Windowed && mode != VMR9Mode_Windowless && mode != VMR9Mode_Renderless)
        return E_INVALIDARG;
    // The mode is fixed once the input connects. As it starts out windowed and
    // AdviseSurfaceAllocator accepts only renderless, the application has to set the mode before
    // it advises an allocator.
    if (Input().IsConnected())
        return VFW_E_WRONG_STATE;
    CriticalSectionLock hold(lock_);
    mode_ = mode;
    return S_OK;
}

HRESULT Vmr9Renderer::GetRenderingMode(DWORD* mode)
{
    if (!mode)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *mode = mode_;
    return S_OK;
}

HRESULT Vmr9Renderer::SetMixingPrefs(DWORD preferences)
{
    CriticalSectionLock hold(lock_);
    mixingPrefs_ = preferences;
    return S_OK;
}

HRESULT Vmr9Renderer::GetMixingPrefs(DWORD* preferences)
{
    if (!preferences)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *preferences = mixingPrefs_;
    return S_OK;
}

HRESULT Vmr9Renderer::AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator)
{
    ComPtr<IVMRImagePresenter9> presenter;
    // The presenter is taken from the allocator object itself. If it lacks that interface the call
    // fails with the previous allocator still in place; a null allocator clears both.
    if (allocator) {
        HRESULT hr = allocator->QueryInterface(IVMRImagePresenter9::Iid, reinterpret_cast<void**>(&presenter));
        if (FAILED(hr))
            return hr;
    }
    {
        CriticalSectionLock hold(lock_);
        if (mode_ != VMR9Mode_Renderless)
            return VFW_E_WRONG_STATE;
        allocator_ = allocator;
        presenter_ = presenter;
        userId_ = userId;
        surfacesDue_ = allocator != nullptr;
        surfacesMade_ = false;
    }
    // Called with lock_ released, as the allocator may answer at once with SetD3DDevice. The
    // surfaces themselves wait for the next type or frame.
    return allocator ? allocator->AdviseNotify(this) : S_OK;
}

// Unlike ChangeD3DDevice, this leaves surfacesDue_ alone, so it does not by itself cause a new
// allocation. The staging surface is dropped because it belongs to the previous device; a frame
// under way keeps its own references.
HRESULT Vmr9Renderer::SetD3DDevice(IDirect3DDevice9* device, HMONITOR)
{
    if (!device)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    device_ = device;
    staging_ = nullptr;
    return S_OK;
}

HRESULT Vmr9Renderer::ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR)
{
    if (!device)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    device_ = device;
    staging_ = nullptr;
    // The old device's surfaces are gone: new ones before the next frame.
    surfacesDue_ = allocator_ != nullptr;
    // Keeps AllocateSurfacesIfDue from calling TerminateDevice for surfaces of the old device.
    surfacesMade_ = false;
    return S_OK;
}

HRESULT Vmr9Renderer::AllocateSurfaceHelper(VMR9AllocationInfo* info, DWORD* count, IDirect3DSurface9** surfaces)
{
    if (!info || !count || !surfaces)
        return E_POINTER;
    ComPtr<IDirect3DDevice9> device;
    {
        CriticalSectionLock hold(lock_);
        device = device_;
    }
    if (!device)
        return VFW_E_WRONG_STATE;
    // Surfaces gather here first, so if the third of three fails, the first two are released on
    // return and the caller's array is untouched.
    std::vector<ComPtr<IDirect3DSurface9>> made;
    for (DWORD i = 0; i < *count; ++i) {
        ComPtr<IDirect3DTexture9> texture;
        HRESULT hr = device->CreateTexture(info->dwWidth, info->dwHeight, 1, D3DUSAGE_RENDERTARGET, info->Format,
                                           D3DPOOL_DEFAULT, &texture, nullptr);
        ComPtr<IDirect3DSurface9> surface;
        if (SUCCEEDED(hr))
            hr = texture->GetSurfaceLevel(0, surface.GetAddressOf());
        if (FAILED(hr))
            return hr;
        made.push_back(std::move(surface));
    }
    for (DWORD i = 0; i < *count; ++i)
        surfaces[i] = made[i].Detach();
    return S_OK;
}

HRESULT Vmr9Renderer::NotifyEvent(LONG code, LONG_PTR parameter1, LONG_PTR parameter2)
{
    // The base class name is needed: an unqualified call would come straight back to this method.
    return CBaseFilter::NotifyEvent(code, parameter1, parameter2);
}
