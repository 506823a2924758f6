#pragma once
// A frame's draw list: one entry for each control or group drawn, in drawing order, each
// with the layers its image and text layers made. A layer is textured quads with colour
// effects, a world matrix and an optional projection. Every display mode keeps the
// previous frame's list: the software modes redraw only where layers changed, the
// Direct3D mode composes nothing while the list draws as the previous one.
#include "Lumaro/ui/drawing/DrawingGeometry.h"
#include "Lumaro/ui/drawing/LayerEffects.h"
#include "idl/ControlInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/d3d/Direct3DDevice9.h"

#include <cstdint>
#include <vector>

struct LayerDrawContext;

struct Layer {
    Layer();

    std::vector<DrawVertex> vertices;
    LayerEffects effects;
    D3DXMATRIX world;
    bool hasProjection = false;
    D3DXMATRIX projection;
    // Texture2 is the additive highlight.
    ComPtr<IDirect3DTexture9> texture0, texture1, texture2;
    // The pictures of the software display modes and the highlight's surface.
    DibSurface* source0 = nullptr;
    DibSurface* source1 = nullptr;
    DibSurface* highlightSurface = nullptr;
    // The versions of the two pictures: layers compare versions, never pixels.
    std::int64_t version0 = 0;
    std::int64_t version1 = 0;
    ComPtr<IUnknown> owner;
    LONG mode = 0;

    // Xcard layers: positions, first texture coordinates, first source and version;
    // others: every vertex field, the sources, textures and highlight, both versions, the
    // effects, the world and the projection.
    bool Equals(const Layer& other) const;
    // Draws the layer in the context's display mode (LayerDraw.cpp): in the Direct3D
    // mode only with all three textures, in the software modes only with a first source.
    void Draw(const LayerDrawContext& context) const;
};

struct DrawListEntry {
    std::vector<Layer> layers;
    ComPtr<IControlElement> element;
    // The engine's layer order when the entry was added: 0 inside a hidden group.
    LONG order = 1;
};

// The entries of one frame, in drawing order.
struct DrawList {
    std::vector<DrawListEntry> entries;

    // Whether the two lists draw the same picture: as many entries, each with as many
    // layers, agreeing on being hidden, and every pair of layers equal.
    bool DrawsAs(const DrawList& other) const;
    // Lets go of every layer's textures and owner, keeping the entries and vertices.
    void ResetEntries();
};

// What the software display modes redraw: rectangles (left, top, right, bottom) none of
// which lies inside another.
class ChangedRegion {
public:
    // A rectangle inside one already held is not added; held ones inside it go.
    void Add(const RECT& rect);
    const std::vector<RECT>& Rects() const { return rects_; }
    // The smallest rectangle holding every non-empty one held; empty when none is.
    RECT Bounds() const;

private:
    std::vector<RECT> rects_;
};

// A layer's quads as screen rectangles. In the Xcard mode the two vertices of a quad
// rounded; otherwise projected as the overlay mode draws them: through the layer's
// world, the engine's world and view, at the layer's nearest depth, by the layer's
// projection (or the engine's), into a screen of the given size centred on the output.
struct ScreenMapping {
    D3DXMATRIX engineWorld;
    D3DXMATRIX engineView;
    D3DXMATRIX engineProjection;
    LONG screenWidth = 0;
    LONG screenHeight = 0;
    LONG outputWidth = 0;
    LONG outputHeight = 0;
};
std::vector<RECT> LayerScreenRects(const Layer& layer, const ScreenMapping& mapping);

// Adds to the region where the entry differs from the previous frame's: each unequal
// pair of layers when both have as many layers and agree on being hidden, else every
// layer of both.
void CollectChangedLayers(const DrawListEntry& entry, const DrawListEntry& previous, const ScreenMapping& mapping,
                          ChangedRegion& region);
