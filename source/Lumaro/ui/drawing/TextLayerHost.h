#pragma once
// What a text layer asks of its engine while it measures, renders and uploads: the
// drawing spaces, the reading direction, the display mode, whether outlines are drawn
// thick, the load counter that versions its textures, the engine's list of text
// layers, which the layer joins while it lives, and the frame's draw list.
#include "Lumaro/ui/drawing/ControlQuads.h"

#include <cstdint>
#include <memory>
#include <vector>

class OsdEngine;
struct DibSurface;
struct IDirect3DTexture9;
struct IEffectStack;
struct IUnknown;
class TextLayer;

class TextLayerHost {
public:
    virtual ~TextLayerHost() = default;

    virtual DrawingScale Scale() const = 0;
    virtual bool RightToLeft() const = 0;
    // An OSDScreenMode.
    virtual LONG DisplayMode() const = 0;
    // "ThickTextOutline" is set and the display is full-screen.
    virtual bool ThickOutline() const = 0;
    virtual std::int64_t NextLoadVersion() = 0;
    virtual void AddTextLayer(TextLayer* layer) = 0;
    virtual void RemoveTextLayer(TextLayer* layer) = 0;
    // The clip (raster x, y, width, height) cut to the viewport, in output pixels.
    virtual RECT OutputClip(LONG x, LONG y, LONG width, LONG height) const = 0;
    // What a slot without a texture draws with in the Direct3D mode.
    virtual IDirect3DTexture9* BlankTexture() = 0;
    // Appends one layer of the vertices (aligned to pixels here) to the frame's list.
    virtual HRESULT DrawLayer(IEffectStack* effects, std::vector<DrawVertex>& vertices, IDirect3DTexture9* texture0,
                              IDirect3DTexture9* texture1, DibSurface* source0, DibSurface* source1,
                              std::int64_t version0, std::int64_t version1, IUnknown* owner) = 0;
};

// The engine's host of its text layers.
std::unique_ptr<TextLayerHost> MakeEngineTextHost(OsdEngine& engine);
