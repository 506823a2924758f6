// The engine's device resources, made incrementally: the blank textures, the layer
// shader, the wait cursor's model, the atlas pages (loaded, packed, copied into their
// surfaces and uploaded) and the image textures; and the images' table.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DeviceTextures.h"
#include "Lumaro/ui/drawing/DrawService.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/LayerDraw.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ImageTexture.h"
#include "Lumaro/ui/skin/Theme.h"
#include "common/TraceLog.h"
#include "platform/d3d/D3DX9.h"
#include "platform/d3d/Direct3DDevice.h"
#include "platform/d3d/RenderTexture.h"

#include <cstring>

namespace {

// An existing texture is kept, which lets SetDevice call this each time; a new one is made only
// once ReleaseDevice has reset the pointer.
HRESULT CreateBlankTexture(IDirect3DDevice9* device, ComPtr<IDirect3DTexture9>& texture)
{
    if (texture)
        return S_OK;
    UINT width = 0, height = 0;
    return CreateRenderTexture(device, 2, 2, D3DFMT_A8R8G8B8, 0, &texture, &width, &height);
}

HRESULT CreateLayerShader(IDirect3DDevice9* device, IDirect3DPixelShader9** shader)
{
    const char* text = LayerShaderText();
    ComPtr<ID3DXBuffer> code, errors;
    HRESULT hr =
        D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text) + 1), nullptr, nullptr, 0, &code, &errors);
    if (FAILED(hr))
        return hr;
    return device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), shader);
}

RECT WholePage(const ImageAtlasBuilder& atlas)
{
    return {0, 0, atlas.Atlas().PageWidth(), atlas.Atlas().PageHeight()};
}

// Copies a part of the page surface into the same part of the page texture through a
// system-memory surface: a page's new cells cost their own size, not the page's.
HRESULT UploadPage(IDirect3DDevice9* device, DibSurface& page, const RECT& part, IDirect3DTexture9* texture)
{
    const LONG width = part.right - part.left;
    const LONG height = part.bottom - part.top;
    ComPtr<IDirect3DSurface9> upload;
    HRESULT hr = CreateSystemMemorySurface(device, width, height, D3DFMT_A8R8G8B8, &upload);
    if (FAILED(hr))
        return hr;
    // Rect takes a width and a height where RECT holds the right and bottom edges: the part {10,
    // 20, 40, 60} locks 30 by 40 pixels at (10, 20).
    const Rect area{part.left, part.top, width, height};
    BitmapData data;
    if (FAILED(hr = page.Bitmap->LockBits(&area, ImageLockModeRead, PixelFormat32bppARGB, &data)))
        return hr;
    // Scan0 points at the first pixel of the locked part, so the target starts at (0, 0). Stride
    // counts bytes and a pixel has four, so the division gives the row pitch in pixels.
    hr = WriteSurfacePixels(upload.Get(), RECT{0, 0, width, height}, static_cast<const std::uint32_t*>(data.Scan0),
                            data.Stride / 4);
    // Unlocked before the result is tested, so that a failed write does not leave the bitmap
    // locked.
    page.Bitmap->UnlockBits(&data);
    if (FAILED(hr))
        return hr;
    ComPtr<IDirect3DSurface9> level;
    if (FAILED(hr = texture->GetSurfaceLevel(0, &level)))
        return hr;
    // The null source rectangle takes the whole upload surface; the point puts it back at the
    // part's own corner in the page.
    const POINT at{part.left, part.top};
    return device->UpdateSurface(upload.Get(), nullptr, level.Get(), &at);
}

} // namespace

bool ImageTextureOrder::operator()(const ImageTexture& a, const ImageTexture& b) const
{
    // The name alone decides: two textures with the same name count as equivalent, whatever their
    // other fields hold.
    return a.name < b.name;
}

// Meant to be called again and again: each stage skips what exists, and the counters in the state
// resume where the last call stopped. The software modes pass a null device, which packs and fills
// the atlas but uploads nothing. PackImageAtlas and LoadImageSources enter the engine lock again,
// so it must allow nested entry by one thread.
HRESULT FrameRenderer::SetDevice(IDirect3DDevice9* device)
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    state.boundDevice = device;
    const bool direct3D = displayMode_ == osmVMR9;
    if (direct3D && device) {
        if (HRESULT hr = CreateBlankTexture(device, state.blankTexture); FAILED(hr))
            return hr;
        if (HRESULT hr = CreateBlankTexture(device, state.blankAddTexture); FAILED(hr))
            return hr;
        // A failure is remembered rather than returned: the set-up goes on without the shader, and
        // it is not assembled again until ReleaseDevice clears the flag.
        if (!state.layerShader && !state.shaderFailed
            && FAILED(CreateLayerShader(device, state.layerShader.ReleaseAndGetAddressOf())))
            state.shaderFailed = true;
        // The wait cursor is the global theme's: no page is being drawn here.
        const std::wstring& model = engine_.Resources().GlobalTheme().waitCursorModel;
        // The flag is set before the load, so a model that fails to load is not read again at each
        // call. An empty name leaves the flag alone, and a model named later still gets its try.
        if (!state.waitCursorModelTried && !model.empty()) {
            state.waitCursorModelTried = true;
            state.waitCursorModel.Load(device, model.c_str());
        }
    }

    // A packing error is held back, not returned at once: the pages are still filled, and the
    // first failure is the one reported.
    HRESULT result = PackImageAtlas(state.images.Count());
    std::vector<AtlasPageArea> changed;
    if (HRESULT hr = state.atlas.FillPages(state.ImageOrder(), &changed); FAILED(hr) && SUCCEEDED(result))
        result = hr;
    const RECT wholePage = WholePage(state.atlas);
    // Only pages new since the last call get the whole-page area here; the others keep what still
    // waits for upload. The areas just written are then joined to it, because without a device
    // nothing has been uploaded in between.
    state.pageStale.resize(state.atlas.PageCount(), wholePage);
    for (const AtlasPageArea& written : changed)
        state.pageStale[written.page] = PageAreaBounds(state.pageStale[written.page], written.area);

    if (direct3D && device) {
        for (size_t page = 0; page < state.atlas.PageCount() && SUCCEEDED(result); ++page) {
            if (page >= state.pageTextures.size() || !state.pageTextures[page]) {
                state.pageTextures.resize(std::max(state.pageTextures.size(), page + 1));
                UINT width = 0, height = 0;
                result = CreateRenderTexture(device, state.atlas.Atlas().PageWidth(), state.atlas.Atlas().PageHeight(),
                                             D3DFMT_A8R8G8B8, 0, &state.pageTextures[page], &width, &height);
                // A new texture holds none of the pixels uploaded earlier, so the whole page is
                // due, not just its latest cells.
                state.pageStale[page] = wholePage;
            }
            const RECT& stale = state.pageStale[page];
            if (SUCCEEDED(result) && !IsEmptyPageArea(stale)) {
                result = UploadPage(device, *state.atlas.Page(page), stale, state.pageTextures[page].Get());
                // Cleared only after a successful upload: a failed one leaves the area stale, and
                // the next call tries it again.
                if (SUCCEEDED(result))
                    state.pageStale[page] = {};
            }
        }
    }
    // After an atlas failure the image textures, fonts and sounds wait for a later call.
    if (FAILED(result))
        return result;

    // Image textures are made on the device in the Direct3D mode and as surfaces in the
    // overlay mode; without a device the Direct3D mode leaves them for the next call.
    if (displayMode_ != osmXcard && (device || !direct3D)) {
        LoadImageSources();
        // The counter lives in the state, so after a failure the next call starts with the same
        // texture and does not repeat the ones before it.
        for (; state.processedTextureCount < state.imageTextures.Count(); ++state.processedTextureCount)
            if (HRESULT hr = state.imageTextures.At(state.processedTextureCount)->CreateFromImage(device); FAILED(hr))
                return hr;
    }
    // Fonts interned since the last call get their base font.
    FontTable& fonts = Fonts();
    for (size_t index = 0; index < fonts.Count(); ++index) {
        FontHandle* font = fonts.At(index);
        if (!font->baseFont) {
            font->textSizeOffset = engine_.TextSizeOffset();
            font->baseFont = font->CreateFont(0);
        }
    }
    engine_.Resources().LoadPendingSounds();
    return S_OK;
}

// Drops what belongs to the device and rewinds the progress, so that the next SetDevice makes it
// all again. The atlas surfaces and the loaded image sources stay in memory: loadedTextureCount is
// not reset, and only the making of the textures is repeated.
void FrameRenderer::ReleaseDevice()
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    state.pageTextures.clear();
    state.pageStale.assign(state.atlas.PageCount(), WholePage(state.atlas));
    state.blankTexture.Reset();
    state.blankAddTexture.Reset();
    state.layerShader.Reset();
    state.shaderFailed = false;
    for (size_t index = 0; index < state.imageTextures.Count(); ++index)
        state.imageTextures.At(index)->texture.Reset();
    state.processedTextureCount = 0;
    state.boundDevice.Reset();
    state.waitCursorModel.Unload();
    // The list drawn last holds the textures too; the next device frame is drawn whole.
    state.overlayPrevious.entries.clear();
    state.deviceListBuilt = false;
    state.overlayList.entries.clear();
    // RenderGdiFrame compares the numbers of entries, and two empty lists would look unchanged;
    // the flag forces the whole output even then.
    state.fullRedrawOverlay = true;
    state.waitCursorModelTried = false;
    engine_.Draw().ReleaseTextTextures();
    engine_.Draw().ReleaseImageLayerTextures();
}

// The render device wins while it is set, else the one bound by SetDevice; null when there is
// neither. The pointer is borrowed, as no reference is added for the caller.
IDirect3DDevice9* FrameRenderer::UploadDevice()
{
    return drawing_->renderDevice ? drawing_->renderDevice.Get() : drawing_->boundDevice.Get();
}

// Reads the frame state, so the caller must hold the engine lock, as its three callers do. The
// settings keep pointers to the downloader and to this renderer and must not outlive either. The
// version is left for the caller to supply.
ImageLoadSettings FrameRenderer::ImageLoadContext(PageDownloader& downloader)
{
    const FrameState& state = *drawing_;
    ImageLoadSettings settings;
    settings.displayMode = displayMode_;
    settings.pageWidth = state.atlas.Atlas().PageWidth();
    settings.pageHeight = state.atlas.Atlas().PageHeight();
    settings.surfaceWidth = state.sizes.surfaceWidth;
    settings.surfaceHeight = state.sizes.surfaceHeight;
    settings.rasterWidth = state.sizes.rasterWidth;
    settings.rasterHeight = state.sizes.rasterHeight;
    settings.fullScreen = engine_.Input().FullScreenDisplay();
    settings.bothVariants = state.surfacesValid;
    settings.openResource = [this](const std::wstring& folder, const std::wstring& name, LONG type, IStream** stream) {
        return engine_.Resources().LoadImageFromLibrary(folder, name, type, stream);
    };
    settings.downloader = &downloader;
    return settings;
}

HRESULT FrameRenderer::PackImageAtlas(size_t end)
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    PageDownloader downloader(engine_, nullptr);
    const ImageLoadSettings settings = ImageLoadContext(downloader);
    // Each load takes the next version: the versions of the loads due are reserved at once.
    const size_t due = end > state.atlas.LoadedCount() ? end - state.atlas.LoadedCount() : 0;
    // fetch_add returns the old value: with 9 images loaded, an end of 12 and the counter at 40,
    // three loads are due, they start at version 40, and the counter moves on to 43. When nothing
    // is due the counter stays put.
    std::int64_t version = loadCounter_.fetch_add(static_cast<std::int64_t>(due));
    return state.atlas.PackImages(state.ImageOrder(), end, settings, version);
}

HRESULT FrameRenderer::LoadImageSources()
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    PageDownloader downloader(engine_, nullptr);
    const ImageLoadSettings settings = ImageLoadContext(downloader);
    // Only an abort or a lack of memory stops the loop, with the counter still at that texture.
    // Any other failure counts as done, so that a picture that cannot be loaded is not tried at
    // every call.
    for (; state.loadedTextureCount < state.imageTextures.Count(); ++state.loadedTextureCount)
        if (HRESULT hr = ImageTextureSource::Load(*state.imageTextures.At(state.loadedTextureCount), settings);
            hr == E_ABORT || hr == E_OUTOFMEMORY)
            return hr;
    return S_OK;
}

HRESULT FrameRenderer::LoadPageImages(Page& page, PageDownloader& downloader)
{
    ImageLoadSettings settings;
    std::vector<ImageResource*> images;
    std::vector<ImageTexture*> textures;
    {
        // Only the pointers are copied under the lock. The page's tables must keep their entries
        // until the loads below end, so PrepareResources, which empties them, has to come after
        // this method.
        CriticalSectionLock hold(engineLock_);
        FrameState& state = *drawing_;
        settings = ImageLoadContext(downloader);
        if (auto found = state.loadingImages.find(&page); found != state.loadingImages.end())
            for (size_t index = 0; index < found->second.Count(); ++index)
                images.push_back(found->second.At(index));
        if (auto found = state.loadingTextures.find(&page); found != state.loadingTextures.end())
            for (size_t index = 0; index < found->second.Count(); ++index)
                textures.push_back(found->second.At(index));
    }
    // The page's own resources are its alone until it is shown: they load without the
    // engine lock, so that a download does not hold up the frames.
    for (ImageResource* image : images) {
        // Versions are taken one by one, since other loads may draw from the counter meanwhile.
        // PrepareResources reads a version of 0 as an image not loaded.
        settings.version = loadCounter_.fetch_add(1);
        if (ImageLoader::Load(*image, settings) == E_ABORT)
            return E_ABORT;
    }
    for (ImageTexture* texture : textures)
        if (ImageTextureSource::Load(*texture, settings) == E_ABORT)
            return E_ABORT;
    // Failures other than E_ABORT are passed over, so success does not mean that every picture was
    // loaded.
    return S_OK;
}

HRESULT FrameRenderer::AcquireImage(const wchar_t* name, LONG width, LONG height, ImageResource** image)
{
    if (!image)
        return E_POINTER;
    *image = nullptr;
    // No name is not an error: the call succeeds with a null image, so callers must test the
    // pointer as well as the result.
    if (!name || !*name)
        return S_OK;
    auto entry = std::make_unique<ImageResource>();
    entry->name = name;
    entry->designWidth = width;
    entry->designHeight = height;
    Page* const loadingPage = engine_.Pages().LoadingPage();
    CriticalSectionLock hold(engineLock_);
    engine_.Resources().CountAcquisition();
    FrameState& state = *drawing_;
    // Indexing makes the page's table at its first image. PrepareResources later moves the table's
    // content into the global one.
    ImageTable* loading = loadingPage ? &state.loadingImages[loadingPage] : nullptr;
    *image = InternResource(state.images, loading, std::move(entry));
    return S_OK;
}

HRESULT FrameRenderer::PrepareResources(Page* page)
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    // The global table is brought up to date before the page's images join it, so that the loaded
    // count can reach the table's end. A failure here is returned last and does not stop the
    // adoption.
    HRESULT result = PackImageAtlas(state.images.Count());
    LoadImageSources();
    engine_.Resources().LoadPendingSounds();
    // The page's images join the global table. They were loaded with the page: the next
    // SetDevice only packs them.
    if (auto found = state.loadingImages.find(page); found != state.loadingImages.end()) {
        // The loaded count is a single number and cannot describe a gap. With 10 global images all
        // loaded and 3 more joining, it may move to 13; if one of the 3 still has version 0, it
        // stays at 10 and the next packing starts there.
        bool loaded = state.atlas.LoadedCount() == state.images.Count();
        for (size_t index = 0; index < found->second.Count(); ++index)
            loaded = loaded && found->second.At(index)->version != 0;
        state.images.Adopt(found->second);
        state.loadingImages.erase(found);
        if (loaded)
            state.atlas.MarkLoaded(state.images.Count());
    }
    if (auto found = state.loadingFonts.find(page); found != state.loadingFonts.end()) {
        Fonts().Adopt(found->second);
        state.loadingFonts.erase(found);
    }
    if (auto found = state.loadingTextures.find(page); found != state.loadingTextures.end()) {
        // The count of loaded textures is not moved on here, so the next LoadImageSources goes
        // through the adopted ones too.
        state.imageTextures.Adopt(found->second);
        state.loadingTextures.erase(found);
    }
    engine_.Resources().AdoptLoadingSounds(page);
    return result;
}
