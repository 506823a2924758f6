// The frame render: the draw list built from the pages' group trees and drawn layer by
// layer into the device, with the device's state put back afterwards.
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DrawService.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/LayerDraw.h"
#include "Lumaro/ui/drawing/TextLayerHost.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ImageTexture.h"
#include "Lumaro/ui/resources/ResourceTable.h"

#include <algorithm>
#include <utility>

// Builds a draw list from the pages' group trees, replays its layers on a Direct3D device and puts
// the device's transforms back. BuildDrawList starts the page drawing; AddToDrawList opens an
// entry, DrawImage adds layers to the open entry, and DrawLayers later draws them in list order.
// The finished frame's entries are kept as the previous list, against which the next one is
// compared. DeviceFrameChanged can build the list ahead, and a flag in the shared FrameState then
// makes the next RenderToDevice draw that list instead of building another.
void FrameStateDeleter::operator()(FrameState* state) const
{
    // The header only forward-declares FrameState, so the deletion has to sit here, where the type
    // is complete.
    delete state;
}

FrameState::FrameState()
{
    D3DXMatrixIdentity(&transform.world);
    D3DXMatrixIdentity(&transform.view);
    D3DXMatrixIdentity(&transform.projection);
}

FrameState::~FrameState() = default;

// Copies the pointers, not the images: the vector keeps its order when the table changes later,
// but each image must still outlive its use.
std::vector<ImageResource*> FrameState::ImageOrder() const
{
    std::vector<ImageResource*> order;
    order.reserve(images.Count());
    for (size_t index = 0; index < images.Count(); ++index)
        order.push_back(images.At(index));
    return order;
}

// The frame link and the player are stored as plain pointers without a counted reference, so the
// caller keeps them alive.
FrameRenderer::FrameRenderer(OsdEngine& engine, CriticalSection& engineLock, IOsdFrameLink* frame, IUnknown* player,
                             LONG displayMode)
        : engine_(engine),
          engineLock_(engineLock),
          frame_(frame),
          player_(player),
          displayMode_(displayMode),
          drawing_(new FrameState)
{}

FrameRenderer::~FrameRenderer() = default;

void FrameRenderer::ReleaseDrawing()
{
    // From here on drawing_ is null, and the drawing methods dereference it unchecked; HasDrawing
    // tells whether they may still run.
    drawing_.reset();
}

const DrawList& FrameRenderer::CurrentDrawList() const
{
    // After RenderToDevice this list is empty, because the drawn entries have moved to
    // overlayPrevious.
    return *drawing_->currentList;
}

HRESULT FrameRenderer::Redraw(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height)
{
    if (!engine_.Started())
        return S_OK;
    // A null device skips the binding and comes back as E_POINTER from RenderToDevice.
    if (device)
        SetDevice(device);
    return RenderToDevice(device, x, y, width, height, false);
}

bool FrameRenderer::DeviceFrameChanged(IDirect3DDevice9* device)
{
    if (!engine_.Started() || !device)
        return false;
    // BuildDrawList takes the same lock again, so its owning thread must be able to re-enter it.
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    SetDevice(device);
    // The device was bound just above, so RenderToDevice need not bind it a second time.
    state.deviceResourcesStale = false;
    state.currentList = &state.overlayList;
    // Set only while the list is built, for code that needs the render device during drawing; the
    // reference is dropped right after.
    state.renderDevice = device;
    BuildDrawList(false);
    state.renderDevice.Reset();
    // A due full redraw counts as a change even when both lists would draw the same.
    state.deviceListBuilt = state.fullRedrawOverlay || !state.overlayList.DrawsAs(state.overlayPrevious);
    if (!state.deviceListBuilt) {
        // The same picture: the new list stands for the drawn one, which lets go of
        // what it held.
        std::swap(state.overlayList.entries, state.overlayPrevious.entries);
        state.overlayList.entries.clear();
    }
    return state.deviceListBuilt;
}

HRESULT FrameRenderer::RenderToDevice(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height,
                                      bool chromeOnly)
{
    if (!device)
        return E_POINTER;
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    state.currentList = &state.overlayList;
    state.renderDevice = device;
    if (state.deviceResourcesStale) {
        SetDevice(device);
        state.deviceResourcesStale = false;
    }
    // A list kept by DeviceFrameChanged is used as it is, except for chromeOnly, which needs a
    // list without the other pages.
    if (!state.deviceListBuilt || chromeOnly)
        BuildDrawList(chromeOnly);
    // A kept list serves one render; the next call builds its own unless DeviceFrameChanged runs
    // again.
    state.deviceListBuilt = false;

    D3DXMATRIX savedWorld, savedView, savedProjection;
    device->GetTransform(D3DTS_WORLD, &savedWorld);
    device->GetTransform(D3DTS_VIEW, &savedView);
    device->GetTransform(D3DTS_PROJECTION, &savedProjection);
    // Before the first viewport the output is the rectangle itself.
    const LONG outputWidth = state.sizes.outputWidth > 0 ? state.sizes.outputWidth : width;
    // With an output height of 0 and a rectangle 480 high, 480 is used, so the transform never
    // gets a zero from an unset viewport.
    const LONG outputHeight = state.sizes.outputHeight > 0 ? state.sizes.outputHeight : height;
    state.transform =
        SetRectTransform(savedWorld, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                         static_cast<float>(height), outputWidth, outputHeight);
    device->SetTransform(D3DTS_WORLD, &state.transform.world);
    device->SetTransform(D3DTS_VIEW, &state.transform.view);
    device->SetTransform(D3DTS_PROJECTION, &state.transform.projection);
    device->SetPixelShader(state.layerShader.Get());
    // Without a vertex shader the device uses its fixed-function path, which applies the three
    // transforms set above.
    device->SetVertexShader(nullptr);

    DrawLayers(x, y, width, height);

    // Only the transforms were saved. Shaders, texture stages 0 and 1 and the clip planes are
    // cleared, not returned to the caller's values.
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
    device->SetTransform(D3DTS_VIEW, &savedView);
    device->SetTransform(D3DTS_PROJECTION, &savedProjection);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);

    state.renderDevice.Reset();
    // The swap makes the drawn entries the next comparison's previous list; the clear then lets go
    // of the frame before it. Clearing first would lose the drawn list.
    std::swap(state.currentList->entries, state.overlayPrevious.entries);
    state.currentList->entries.clear();
    state.currentEntry = -1;
    state.fullRedrawOverlay = false;
    return S_OK;
}

void FrameRenderer::BuildDrawList(bool chromeOnly)
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    // Writes into whichever list currentList points to, so the caller must have chosen it first.
    state.currentList->entries.clear();
    state.currentEntry = -1;
    if (!chromeOnly) {
        // While the page left plays its exit transition, it alone is drawn.
        engine_.Pages().CompleteExchange();
        // Read after CompleteExchange, which may change the pages; an index outside the stack
        // gives no shown page.
        const int shown = engine_.Pages().ShownIndex();
        Page* shownPage = shown >= 0 && shown < static_cast<int>(engine_.Pages().StackSize())
            ? engine_.Pages().StackEntry(static_cast<std::size_t>(shown))->page
            : nullptr;
        // Starts as false, so the OSD counts as off if the call leaves it unwritten.
        VARIANT_BOOL osdShown = VARIANT_FALSE;
        engine_.IsOSDOn(&osdShown);
        // A pending page is drawn whatever the OSD state; a shown page needs the OSD on or visible
        // content of its own.
        if (Page* pendingPage = engine_.Pages().PendingPage())
            pendingPage->DrawRootGroup();
        else if (shownPage && (osdShown != VARIANT_FALSE || shownPage->HasVisibleContent()))
            shownPage->DrawRootGroup();
    }
    // Drawn last so that it lies over the page. In the Xcard mode it appears only in a chromeOnly
    // build.
    if (Page* chromePage = engine_.Pages().ChromePage(); chromePage && (displayMode_ != osmXcard || chromeOnly))
        chromePage->DrawRootGroup();
    // With no entry open, a DrawImage call outside a build adds nothing.
    state.currentEntry = -1;
}

void FrameRenderer::AddToDrawList(IControlElement* element)
{
    FrameState& state = *drawing_;
    DrawListEntry entry;
    entry.element = element;
    entry.order = layerOrder_;
    state.currentList->entries.push_back(std::move(entry));
    // An index is kept, not a pointer, because a later push_back may move the entries in memory.
    state.currentEntry = static_cast<long>(state.currentList->entries.size()) - 1;
}

// The rectangle goes unused here, since state.transform already carries it.
void FrameRenderer::DrawLayers(LONG, LONG, LONG, LONG)
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    LayerDrawContext context;
    context.mode = displayMode_;
    context.device = state.renderDevice.Get();
    context.target = displayMode_ == osmXcard ? &state.xcardSurface : &state.backSurface;
    context.scratch = &state.scratch;
    context.mapping = ScreenMapping{state.transform.world,   state.transform.view,     state.transform.projection,
                                    state.sizes.screenWidth, state.sizes.screenHeight, state.sizes.outputWidth,
                                    state.sizes.outputHeight};
    // Entries are not sorted by their order value here: a later entry is drawn over an earlier
    // one.
    for (const DrawListEntry& entry : state.currentList->entries)
        for (const Layer& layer : entry.layers)
            layer.Draw(context);
}

HRESULT FrameRenderer::DrawImage(IEffectStack* effectStack, const D3DXMATRIX* matrix, const DrawVertex* vertices,
                                 size_t count, IDirect3DTexture9* texture0, IDirect3DTexture9* texture1,
                                 DibSurface* source0, DibSurface* source1, std::int64_t version0, std::int64_t version1,
                                 IUnknown* owner)
{
    FrameState& state = *drawing_;
    Layer layer;
    // The vertices are copied because the layer is drawn later, when the caller's array may be
    // gone.
    layer.vertices.assign(vertices, vertices + count);
    layer.texture0 = texture0;
    layer.texture1 = texture1;
    layer.texture2 = state.blankAddTexture;
    layer.source0 = source0;
    layer.source1 = source1;
    layer.version0 = version0;
    layer.version1 = version1;
    layer.owner = owner;
    layer.mode = displayMode_;

    // The Xcard mode ignores the effect stack and keeps the vertices as given.
    if (effectStack && displayMode_ != osmXcard) {
        const ViewportSizes& sizes = state.sizes;
        LayerStackInput input;
        input.rasterWidth = static_cast<float>(sizes.rasterWidth);
        input.rasterHeight = static_cast<float>(sizes.rasterHeight);
        input.outputWidth = static_cast<float>(sizes.outputWidth);
        input.outputHeight = static_cast<float>(sizes.outputHeight);
        const LONG* groupRect = engine_.Draw().GroupRect();
        input.groupRect[0] = static_cast<float>(groupRect[0]);
        input.groupRect[1] = static_cast<float>(groupRect[1]);
        input.groupRect[2] = static_cast<float>(groupRect[2]);
        input.groupRect[3] = static_cast<float>(groupRect[3]);
        ImageTexture* highlight = nullptr;
        // Returning before the push below drops the whole layer, so no half-applied effect is
        // drawn.
        if (HRESULT hr = ApplyEffectStack(effectStack, matrix, input, layer, &highlight); FAILED(hr))
            return hr;
        if (highlight) {
            layer.texture2 = highlight->texture;
            layer.highlightSurface = highlight->surface.Bits ? &highlight->surface : nullptr;
        }
    }

    // Without an open entry the layer is discarded and the call still answers S_OK.
    if (state.currentEntry >= 0 && state.currentEntry < static_cast<long>(state.currentList->entries.size()))
        state.currentList->entries[state.currentEntry].layers.push_back(std::move(layer));
    return S_OK;
}
