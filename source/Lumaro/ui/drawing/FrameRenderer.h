#pragma once
// The engine's frame composition: the device and what is made on it, the draw lists
// the pages' group trees are drawn into and their render (Direct3D, or composed with
// GDI in the software display methods), the viewport and its drawing spaces (raster,
// output and screen sizes, aspect ratios), the theme's background picture and video
// quad, the 3D wait cursor, the control images' rasterizer, the images, image textures
// and fonts the frame draws with, and the text layers' host.
//
// The engine owns it, before its pages (the text layers' host outlives the controls
// that let their layers go), and lets the frame state go first when it is destroyed.
// Every step runs under the engine lock, which the engine hands it; the display method
// and the frame link are fixed at construction, so the render thread reads them
// without it.
#include "Lumaro/ui/drawing/ControlRasterizer.h"
#include "platform/d3dmath/D3DX9Math.h"
#include "platform/kernel/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class DeviceContext;
class OsdEngine;
class Page;
class PageDownloader;
class TextLayerHost;
struct DibSurface;
struct DrawList;
struct FontHandle;
struct FontHandleOrder;
struct FrameState;
struct IControlElement;
struct IDirect3DDevice9;
struct IDirect3DTexture9;
struct IEffectStack;
struct ImageDefinition;
struct ImageLoadSettings;
struct ImageResource;
struct IOsdFrameLink;
struct IUnknown;
struct RectF;
struct SkinFontStyle;
struct VideoVertex;
template <class Entry, class Order>
class ResourceTable;
using FontTable = ResourceTable<FontHandle, FontHandleOrder>;

struct FrameStateDeleter {
    void operator()(FrameState* state) const;
};
struct TextLayerHostDeleter {
    void operator()(TextLayerHost* host) const;
};
struct FontTableDeleter {
    void operator()(FontTable* table) const;
};

class FrameRenderer {
public:
    // The frame link and the player (the script item "player"; its mode hides the
    // background picture) are the engine's links and outlive this object; displayMode is
    // an OSDScreenMode.
    FrameRenderer(OsdEngine& engine, CriticalSection& engineLock, IOsdFrameLink* frame, IUnknown* player,
                  LONG displayMode);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    LONG DisplayMode() const { return displayMode_; }

    // Frame composition (FrameRenderer*.cpp). Every step runs under the engine lock.
    // Binds the device (when given) and renders, while the engine runs.
    HRESULT Redraw(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height);
    // Binds the device as Redraw does and builds the draw list, which the next
    // RenderToDevice draws: false (and nothing kept) when it draws as the list drawn last
    // and no full redraw is due, the change detection of the software modes.
    bool DeviceFrameChanged(IDirect3DDevice9* device);
    // Renders the draw list (the one DeviceFrameChanged kept, else one built now) into
    // the rectangle of the device's render target and keeps it as the list drawn last;
    // the device's transforms, shaders, textures and clip planes are restored afterwards.
    HRESULT RenderToDevice(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height, bool chromeOnly);
    // Keeps the device and makes what was added since the last call: blank textures,
    // the layer shader, the wait cursor's model, the atlas pages and their uploads and
    // the image textures. Without a device only the images are loaded and packed into
    // the page surfaces; the device work waits for the next call with one.
    HRESULT SetDevice(IDirect3DDevice9* device);
    // Lets go of every device object; the next SetDevice makes them all again.
    void ReleaseDevice();
    // Rebuilds the current list: the pending page (while its exit plays) or the shown
    // page, then the chrome page on top (modes 0 and 1, or chromeOnly).
    void BuildDrawList(bool chromeOnly);
    // Appends an entry for the element and makes it the current one.
    void AddToDrawList(IControlElement* element);
    void DrawLayers(LONG x, LONG y, LONG width, LONG height);
    // Builds one layer from the vertices and the effect stack's answers and appends it
    // to the current entry; the first failing stack answer drops the layer.
    HRESULT DrawImage(IEffectStack* effectStack, const D3DXMATRIX* matrix, const DrawVertex* vertices, size_t count,
                      IDirect3DTexture9* texture0, IDirect3DTexture9* texture1, DibSurface* source0,
                      DibSurface* source1, std::int64_t version0, std::int64_t version1, IUnknown* owner);
    // The drawing spaces of a viewport; a change of surface or raster size forgets the
    // atlas and packs every image again.
    void SetViewport(bool fullScreen, LONG windowFlag, float aspectRatio, LONG outputWidth, LONG outputHeight,
                     LONG layoutWidth, LONG layoutHeight, LONG screenWidth, LONG screenHeight);
    // The software modes draw their next frames whole; 1.
    LONG InvalidateLayers();
    // The drawing surfaces of the software display methods at the output size: the
    // interface layer's, and the video-window layer's in the Xcard method.
    HRESULT CreateGdiSurfaces();
    // The software modes' frame (FrameRendererGdi.cpp): builds the Xcard or the overlay
    // draw list and composes into the mode's surface what differs from the previous
    // frame's: the whole output when the entry count changed or a full redraw is due,
    // else the bounds of the changed layers' rectangles and of extra (the pixels outside
    // keep the previous frame's); 1 when it drew, 0 otherwise and when a frame is being
    // composed already.
    LONG RenderGdiFrame(bool backgroundWanted, bool xcardTarget, const RECT* extra);
    // Layer 0 (the interface): composes a frame of the output size centred in the
    // screen into the mode's surface and answers RenderGdiFrame's result. Layer 1 (the
    // video window, which no page draws into) composes nothing and answers 0. Either
    // gives the layer's pixels, top row first, and size; 0 at once without a surface.
    LONG RenderGdiLayer(std::uint32_t** pixels, LONG* width, LONG* height, LONG layer, bool force);
    // Composes the interface and copies the back surface to the context at 0, 0; nothing
    // without a back surface or before the viewport has sizes.
    void PaintGdi(DeviceContext* dc, const RECT& rect);
    // PaintGdi's halves: composing what changed (RenderGdiFrame's answer; 0 without a
    // back surface or sizes), and copying the back surface to the context.
    LONG ComposeGdiPicture();
    void CopyGdiPicture(DeviceContext* dc);
    // The theme's background picture behind the pages (FrameRendererBackground.cpp).
    // In a maximized window the video overscan offsets as fractions of the raster width
    // (left, right) and height (top, bottom); zeros in a window.
    void GetVideoOverscanFractions(float* left, float* right, float* top, float* bottom);
    // Fills the background quad over width x height for a picture aspect of a / b (the
    // background image's aspect / b when a is 0); S_FALSE and nothing without a
    // background image or outside the overlay mode.
    HRESULT ComputeVideoQuad(float a, float b, LONG width, LONG height);
    void GetVideoQuad(VideoVertex vertices[4]);
    // The atlas page texture that holds the background picture for the current display,
    // counted; null (S_FALSE) while a video CD plays or the player shows a picture of its
    // own, without a background image, or outside the overlay mode.
    HRESULT GetBackgroundImage(IDirect3DTexture9** texture);
    // Draws the background picture, scaled to width x height, into buffer as 32-bit
    // pixels with the bottom row first; black without a background picture or outside
    // the overlay mode.
    HRESULT CaptureBackgroundPicture(void* buffer, LONG width, LONG height);
    // The software frame's background in the overlay mode: the background picture for
    // the current display stretched by nearest pixels into the target (from its own cell
    // onto the output rectangle, or cropped to the target's aspect over the whole
    // target), within the target's clip. False when there is no packed background
    // picture to draw, outside the overlay mode.
    bool DrawGdiBackground(DibSurface& target, const RECT& output);
    // True while the player plays a video CD, which hides the background picture.
    bool VideoCdPlaying();
    // Loads the images up to end and packs them into the atlas.
    HRESULT PackImageAtlas(size_t end);
    // Loads the source pictures of the image textures added since the last call.
    HRESULT LoadImageSources();
    // Loads the images and image-texture sources a page acquired while it was built,
    // fetching web pictures through its downloader; E_ABORT when a download was
    // cancelled.
    HRESULT LoadPageImages(Page& page, PageDownloader& downloader);
    // Draws the theme's 3D wait cursor over the page; the out values size and fade it.
    // S_FALSE when nothing was drawn: the cursor is hidden, or there is no model.
    HRESULT DrawWaitCursorModel(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                                float* progress, float* easedProgress);
    // Makes a loaded page's images global before it is shown; the next SetDevice
    // handles them.
    HRESULT PrepareResources(Page* page);
    // Interns an image (FrameRendererDevice.cpp).
    HRESULT AcquireImage(const wchar_t* name, LONG width, LONG height, ImageResource** image);
    // The drawing state, and the list being built or drawn.
    FrameState& Drawing() { return *drawing_; }
    const ::DrawList& CurrentDrawList() const;
    // False once the engine's destructor let the drawing state go.
    bool HasDrawing() const { return drawing_ != nullptr; }
    // Lets the drawing state go: the draw lists' elements and the images go while the
    // engine they reach is still whole (the engine's destructor).
    void ReleaseDrawing();
    // The next value of the load counter (from 1): the version of every image load and
    // image-slot change.
    std::int64_t NextLoadVersion() { return loadCounter_++; }

    // Sizes and aspect ratios (FrameRendererViewport.cpp): the raster the pages are laid
    // out in, the output it is drawn at and the screen the output is centred in, each
    // set by the viewport.
    LONG RasterWidth() const { return rasterWidth_; }
    LONG RasterHeight() const { return rasterHeight_; }
    LONG OutputWidth() const { return outputWidth_; }
    LONG OutputHeight() const { return outputHeight_; }
    LONG ScreenWidth() const { return screenWidth_; }
    LONG ScreenHeight() const { return screenHeight_; }
    void SetRasterSize(LONG width, LONG height, LONG outputWidth, LONG outputHeight);
    void SetScreenSize(LONG width, LONG height);
    // The layout sizes of the engine's start; the first two scale the control pictures.
    void SetLayoutSizes(const LONG sizes[4]);
    // The shape of one output pixel (its width over its height: the viewport's
    // horizontal aspect factor, 1 for square pixels) corrected by "AspectRatioAdjust".
    // The slideshow and the background picture fit pictures by it, and times the
    // output's width over its height it is the shape of the whole output.
    float GetAdjustedAspectRatio();
    void SetScreenAspectRatio(float ratio);
    // The adjusted aspect ratio times the output width over the output height.
    float GetScaledAspectRatio();
    // Two values the frame keeps for the presentation chain's video quad, passed through;
    // the render thread reads them while the start-up screen's thread sets them, so the
    // pair is handed over as one atomic value.
    void SetVideoLayout(LONG layoutValue, LONG fullClient)
    {
        videoLayout_.store({layoutValue, fullClient}, std::memory_order_relaxed);
    }
    LONG VideoLayout(int index) const
    {
        const VideoLayoutPair pair = videoLayout_.load(std::memory_order_relaxed);
        return index == 0 ? pair.layoutValue : pair.fullClient;
    }
    // The viewport and the layer order that groups set while they draw.
    const RECT& Viewport() const { return viewport_; }
    void SetViewport(const RECT& viewport) { viewport_ = viewport; }
    LONG LayerOrder() const { return layerOrder_; }
    void SetLayerOrder(LONG order) { layerOrder_ = order; }

    // Control images and texts (FrameRendererControls.cpp, FrameRendererText.cpp).
    // The definition's cut and the image's place for the current display.
    ControlImage ControlImageOf(const ImageDefinition* definition, const ImageResource* image) const;
    // Draws definition a with image a (b with image b when a has no picture) into the
    // raster rectangle, into surface or as vertices; S_OK.
    HRESULT DrawControlScaled(const ImageDefinition* a, const ImageResource* imageA, const ImageDefinition* b,
                              const ImageResource* imageB, std::vector<DrawVertex>* vertices, LONG x, LONG y,
                              LONG width, LONG height, float z, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                              Graphics* surface);
    HRESULT DrawControl(Graphics* surface, const std::vector<ControlQuad>& quads, float z, const RECT& clip,
                        std::vector<DrawVertex>* vertices);
    // The drawing spaces, display mode, viewport and atlas pages controls draw with.
    ControlDrawSpace ControlSpace() const;
    // The global font table, in acquisition order with its sorted copy.
    FontTable& Fonts();
    // Interns the font a theme font's style asks for (fonts differing only in colour
    // share one); while a page loads, a font that is not global yet goes to the page's
    // list until the page is shown.
    HRESULT AcquireFont(const SkinFontStyle& style, FontHandle** font);
    // Releases every global font and makes its base font again with the engine's text
    // size offset (device set-up, viewport and text-size changes).
    void RemakeFonts();
    // What text layers of this engine draw with; they join the engine's list through it.
    TextLayerHost& TextHost();
    // The device text textures are uploaded through: the render device, else the bound one.
    IDirect3DDevice9* UploadDevice();

private:
    // The settings images load with now, web pictures fetched through the downloader;
    // under the engine lock.
    ImageLoadSettings ImageLoadContext(PageDownloader& downloader);
    // The atlas page that holds the background picture for the current display in the
    // overlay mode, and in *source the part of it drawn over a target of width x height:
    // its own cell, or the range of the background quad made for the target with the
    // quad's second value b; null without a packed background picture. Under the engine
    // lock.
    DibSurface* BackgroundSourceOnPage(float b, LONG width, LONG height, RectF* source);

    OsdEngine& engine_;
    CriticalSection& engineLock_;
    // The display method and the frame are the links': never written after construction.
    IOsdFrameLink* const frame_;
    IUnknown* const player_;
    const LONG displayMode_;

    // The text layers' host, made at its first use.
    std::unique_ptr<TextLayerHost, TextLayerHostDeleter> textHost_;

    // Screen.
    LONG rasterWidth_ = 0;
    LONG rasterHeight_ = 0;
    LONG outputWidth_ = 0;
    LONG outputHeight_ = 0;
    LONG screenWidth_ = 640;
    LONG screenHeight_ = 480;
    LONG atlasPageSize_ = 1024;
    LONG layoutSizes_[4] = {};
    // Set by each viewport: square pixels until the first.
    float screenAspectRatio_ = 1.0f;
    struct VideoLayoutPair {
        LONG layoutValue = 0;
        LONG fullClient = 0;
    };
    std::atomic<VideoLayoutPair> videoLayout_{VideoLayoutPair{}};
    static_assert(std::atomic<VideoLayoutPair>::is_always_lock_free);
    // Unclipped until a group clips its children.
    RECT viewport_ = {-16000, -16000, 16000, 16000};
    LONG layerOrder_ = 1;

    std::atomic<std::int64_t> loadCounter_{1};

    // Frame composition: the draw lists, the device resources, the atlas and the
    // viewport's drawing spaces.
    std::unique_ptr<FrameState, FrameStateDeleter> drawing_;

    // Control texts: the fonts.
    std::unique_ptr<FontTable, FontTableDeleter> fonts_;
};
