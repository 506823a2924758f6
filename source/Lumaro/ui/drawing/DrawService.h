#pragma once
// The engine's drawing service to control sites and controls (IOsdDrawService) and its
// screen service to effects (IOsdScreenService): theme images drawn into the frame's
// draw list from the atlas, images placed in rectangles, texts drawn once, the text and
// picture objects controls create and the engine's lists of their layers, the group
// rectangles effects read, and the raster queries.
//
// The engine owns it and hands it out for those two interfaces: AddRef and Release
// answer 0 and QueryInterface is the engine's, so every face is one object.
#include "Lumaro/ui/OsdServices.h"
#include "Lumaro/ui/drawing/ControlQuads.h"
#include "platform/d3dmath/D3DX9Math.h"
#include "platform/kernel/CriticalSection.h"

#include <vector>

class FrameRenderer;
class ImageLayer;
class OsdEngine;
class TextLayer;
struct ImageResource;

class DrawService final : public IOsdDrawService, public IOsdScreenService {
public:
    DrawService(OsdEngine& engine, CriticalSection& engineLock, FrameRenderer& frame);
    DrawService(const DrawService&) = delete;
    DrawService& operator=(const DrawService&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }

    // IOsdDrawService (DrawService.cpp).
    HRESULT IsTextureOutput(BOOL* textures) override;
    // Keeps the rectangle the next drawing is placed in (the second one with second set).
    HRESULT SetGroupRect(LONG left, LONG top, LONG width, LONG height, BOOL second) override;
    HRESULT DrawImage(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width, LONG height,
                      LONG z, BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageRef(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width, LONG height,
                         const LONG placement[5], BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageList(const DrawImageItem* items, LONG count, BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageInRect(const DrawImageRect* rect) override;
    HRESULT DrawImageInRectInset(const DrawImageRect* rect) override;
    HRESULT DrawImageInRectClipped(const DrawImageRect* rect) override;
    HRESULT DrawImageInRectEx(const DrawImageRect* rect) override;
    HRESULT CreateTextLayer(IOsdTextObject** layer) override;
    HRESULT CreateImageLayer(IOsdPictureObject** layer) override;
    HRESULT DrawText(const TextDrawRequest* request) override;
    HRESULT DrawImageTransformed(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width,
                                 LONG height, LONG z, const float* matrix, IEffectStack* effects) override;

    // IOsdScreenService (DrawServiceScreen.cpp).
    HRESULT LoadElementAttributes(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB,
                                  void* target, LONG count, const ChildPropertyTable* tables) override;
    HRESULT GetPageTime(IControlElement* control, float* seconds) override;
    HRESULT RasterToScreen(float x, float y, float* screenX, float* screenY) override;
    HRESULT GetRasterSize(LONG* width, LONG* height) override;
    HRESULT GetStoredRect(BOOL second, LONG* x, LONG* y, LONG* width, LONG* height) override;
    HRESULT InternImageTexture(const wchar_t* name, ImageTexture** texture) override;
    HRESULT GetImageExtent(const ImageTexture* texture, float* u, float* v) override;
    HRESULT IsAnimationDisabled(BOOL* disabled) override;
    HRESULT UsesSurfaceOutput(BOOL flag, BOOL* result) override;

    // Control pictures (DrawService.cpp, ImageLayer.cpp).
    // Draws the vertices (aligned to pixels here) with the atlas pages of the two images'
    // places for the current display, versioned by the images.
    HRESULT DrawImagePair(std::vector<DrawVertex>& vertices, const ImageResource* a, const ImageResource* b,
                          const D3DXMATRIX* matrix, IEffectStack* effects);
    // The items of DrawImageList, each moved by the matrix when one is given.
    HRESULT DrawImageItems(const DrawImageItem* items, LONG count, BOOL texturesOnly, const D3DXMATRIX* matrix,
                           IEffectStack* effects);
    // Places image a (else b) in the record's rectangle by its offsets, anchors, margins
    // and aspect, cut to its clip.
    HRESULT DrawImageInRect(const DrawImageRect& rect);
    // The clip (raster x, y, width, height) cut to the viewport, in output pixels: left,
    // top, right, bottom.
    RECT OutputClip(LONG x, LONG y, LONG width, LONG height) const;
    // The group rectangle the next drawing is placed in: left, top, width, height.
    const LONG* GroupRect() const { return groupRect_; }

    // The layers of controls (DrawServiceLayers.cpp), listed under the engine lock while
    // they live.
    void AddImageLayer(ImageLayer* layer);
    void RemoveImageLayer(ImageLayer* layer);
    const std::vector<ImageLayer*>& ImageLayers() const { return imageLayers_; }
    void AddTextLayer(TextLayer* layer);
    void RemoveTextLayer(TextLayer* layer);
    const std::vector<TextLayer*>& TextLayers() const { return textLayers_; }
    // Every text layer drops its textures, under the engine lock.
    HRESULT ReleaseTextTextures();
    // Every image layer drops its pictures and textures and draws them anew at its next
    // SetImages, under the engine lock.
    void ReleaseImageLayerTextures();

private:
    OsdEngine& engine_;
    CriticalSection& engineLock_;
    FrameRenderer& frame_;

    // The text and image layers of controls.
    std::vector<TextLayer*> textLayers_;
    std::vector<ImageLayer*> imageLayers_;
    LONG groupRect_[4] = {};
    LONG secondRect_[4] = {};
};
