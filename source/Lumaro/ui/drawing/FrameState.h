#pragma once
// What an engine keeps to compose its frames: the device and the resources made on it
// (blank textures, the layer shader, the atlas pages), the draw lists of the display
// modes, the viewport's drawing spaces, the surfaces of the software modes, the images
// the atlas is packed from and the 3D wait cursor. Guarded by the engine lock.
#include "Lumaro/ui/drawing/DibSurface.h"
#include "Lumaro/ui/drawing/DrawList.h"
#include "Lumaro/ui/drawing/DrawingGeometry.h"
#include "Lumaro/ui/drawing/Model3D.h"
#include "Lumaro/ui/drawing/VideoQuad.h"
#include "Lumaro/ui/drawing/ViewportSizes.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ImageAtlasBuilder.h"
#include "Lumaro/ui/resources/ImageResource.h"
#include "Lumaro/ui/resources/ResourceTable.h"
#include "platform/com/ComPtr.h"
#include "platform/d3d/Direct3DDevice9.h"

#include <memory>
#include <unordered_map>
#include <vector>

class Page;
struct ImageTexture;
struct ImageTextureOrder {
    bool operator()(const ImageTexture& a, const ImageTexture& b) const;
};

using ImageTable = ResourceTable<ImageResource, ImageResourceOrder>;
using ImageTextureTable = ResourceTable<ImageTexture, ImageTextureOrder>;

struct FrameState {
    FrameState();
    ~FrameState();
    FrameState(const FrameState&) = delete;
    FrameState& operator=(const FrameState&) = delete;

    // Held only while a render runs, and the device of the last SetDevice.
    ComPtr<IDirect3DDevice9> renderDevice;
    ComPtr<IDirect3DDevice9> boundDevice;
    // A theme change in the Direct3D mode: the next render sets the device up again.
    bool deviceResourcesStale = false;
    ComPtr<IDirect3DTexture9> blankTexture;
    ComPtr<IDirect3DTexture9> blankAddTexture;
    ComPtr<IDirect3DPixelShader9> layerShader;
    // The shader is not tried again once it failed.
    bool shaderFailed = false;
    // The engine's world, view and projection of the render in progress.
    RectTransform transform;

    // The overlay list is also the list of every Direct3D render.
    DrawList overlayList, overlayPrevious, xcardList, xcardPrevious;
    DrawList* currentList = &overlayList;
    // The entry layers are appended to; -1 for none.
    long currentEntry = -1;
    bool fullRedrawOverlay = false;
    bool fullRedrawXcard = false;
    // The Direct3D mode's list was built by DeviceFrameChanged for the next render.
    bool deviceListBuilt = false;
    // Set while a software frame is composed: a second one asked meanwhile does nothing.
    bool gdiFrameInProgress = false;

    ViewportSizes sizes;
    LONG windowFlag = 0;
    bool surfacesValid = false;
    LONG lastSurfaceSizes[4] = {};

    // The images in acquisition order, those of pages still loading, and the atlas
    // they are packed into with its page surfaces and the device's page textures.
    ImageTable images;
    std::unordered_map<Page*, ImageTable> loadingImages;
    ImageAtlasBuilder atlas;
    std::vector<ComPtr<IDirect3DTexture9>> pageTextures;
    // The part of each page's surface that changed since it was last uploaded (empty:
    // its texture holds it all).
    std::vector<RECT> pageStale;

    // The fonts of pages still loading; they join the engine's font table when the page
    // is shown.
    std::unordered_map<Page*, ResourceTable<FontHandle, FontHandleOrder>> loadingFonts;

    // The image textures in acquisition order and those of pages still loading.
    ImageTextureTable imageTextures;
    std::unordered_map<Page*, ImageTextureTable> loadingTextures;
    size_t loadedTextureCount = 0;
    size_t processedTextureCount = 0;

    // The software modes' back surface and blending pixels, and the Xcard surface.
    DibSurface backSurface;
    std::vector<std::uint32_t> scratch;
    DibSurface xcardSurface;

    // The theme's background picture as the video mixer draws it (ComputeVideoQuad),
    // and whether the background is drawn from its whole cell rather than fitted by
    // that quad.
    VideoVertex backgroundQuad[4] = {};
    bool backgroundInOwnCell = false;

    // The 3D wait cursor: its model, loaded once per device (a model that does not load
    // is not tried again), a pending show (1) or hide (0) request, -1 for none, and the
    // steps of its fade.
    Model3D waitCursorModel;
    bool waitCursorModelTried = false;
    int waitCursorRequest = -1;
    bool waitCursorHidden = true;
    int waitCursorStep = 5;

    // The images in acquisition order, as the atlas walks them.
    std::vector<ImageResource*> ImageOrder() const;
};
