/*
 * Compares draw lists and finds the screen rectangles in which two of them differ. DrawsAs answers
 * for whole lists, while CollectChangedLayers works on one pair of entries; both rest on
 * Layer::Equals. For differing layers, LayerScreenRects turns each pair of vertices into a
 * rectangle, and ChangedRegion gathers these without keeping one that lies inside another.
 */
#include "Lumaro/ui/drawing/DrawList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "idl/OSDScreenMode.h"

Layer::Layer()
{
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&projection);
}

bool Layer::Equals(const Layer& other) const
{
    if (vertices.size() != other.vertices.size())
        return false;
    // In this mode only positions, the first texture coordinates, source0 and version0 decide; a
    // change of effects or world matrix alone does not count as a difference.
    if (mode == osmXcard) {
        for (size_t i = 0; i < vertices.size(); ++i) {
            const DrawVertex &a = vertices[i], &b = other.vertices[i];
            if (a.x != b.x || a.y != b.y || a.z != b.z || a.tu0 != b.tu0 || a.tv0 != b.tv0)
                return false;
        }
        return source0 == other.source0 && version0 == other.version0;
    }
    for (size_t i = 0; i < vertices.size(); ++i) {
        const DrawVertex &a = vertices[i], &b = other.vertices[i];
        if (a.x != b.x || a.y != b.y || a.z != b.z || a.tu0 != b.tu0 || a.tv0 != b.tv0 || a.tu1 != b.tu1
            || a.tv1 != b.tv1 || a.tu2 != b.tu2 || a.tv2 != b.tv2)
            return false;
    }
    // Matrices are compared byte by byte, so 0.0 and -0.0 differ. The projection counts only when
    // the layer has its own.
    return source0 == other.source0 && source1 == other.source1 && highlightSurface == other.highlightSurface
        && texture0.Get() == other.texture0.Get() && texture1.Get() == other.texture1.Get()
        && texture2.Get() == other.texture2.Get() && version0 == other.version0 && version1 == other.version1
        && effects == other.effects && std::memcmp(&world, &other.world, sizeof world) == 0
        && hasProjection == other.hasProjection
        && (!hasProjection || std::memcmp(&projection, &other.projection, sizeof projection) == 0);
}

bool DrawList::DrawsAs(const DrawList& other) const
{
    if (entries.size() != other.entries.size())
        return false;
    for (size_t index = 0; index < entries.size(); ++index) {
        const DrawListEntry& entry = entries[index];
        const DrawListEntry& previous = other.entries[index];
        // Only whether the order is zero matters: 2 and 5 match, 0 and 5 do not.
        if (entry.layers.size() != previous.layers.size() || (entry.order != 0) != (previous.order != 0))
            return false;
        for (size_t layer = 0; layer < entry.layers.size(); ++layer)
            if (!entry.layers[layer].Equals(previous.layers[layer]))
                return false;
    }
    return true;
}

// Lets go of the textures and owners but keeps the entries, vertices and versions. Outside
// osmXcard, Equals compares texture pointers, so a layer that had textures no longer equals its
// earlier state.
void DrawList::ResetEntries()
{
    for (DrawListEntry& entry : entries)
        for (Layer& layer : entry.layers) {
            layer.texture0.Reset();
            layer.texture1.Reset();
            layer.texture2.Reset();
            layer.owner.Reset();
        }
}

namespace {

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right
        && inner.bottom <= outer.bottom;
}

// A row vector times a matrix.
void Transform(float v[4], const D3DXMATRIX& m)
{
    // The result is gathered apart from v, since each column still needs all four original values.
    float r[4] = {};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            r[column] += v[row] * m.m[row][column];
    std::copy(r, r + 4, v);
}

} // namespace

// With {0,0,10,10} held, adding {2,2,5,5} changes nothing, while adding {0,0,20,20} replaces it.
// Rectangles that only partly overlap are both kept.
void ChangedRegion::Add(const RECT& rect)
{
    for (const RECT& held : rects_)
        if (Inside(rect, held))
            return;
    std::erase_if(rects_, [&](const RECT& held) { return Inside(held, rect); });
    rects_.push_back(rect);
}

RECT ChangedRegion::Bounds() const
{
    RECT bounds{};
    for (const RECT& rect : rects_) {
        // Rectangles without area are skipped so that their corners do not stretch the bounds; if
        // no others are held, the result is all zeros.
        if (rect.right <= rect.left || rect.bottom <= rect.top)
            continue;
        if (bounds.right <= bounds.left)
            bounds = rect;
        else
            bounds = RECT{std::min(bounds.left, rect.left), std::min(bounds.top, rect.top),
                          std::max(bounds.right, rect.right), std::max(bounds.bottom, rect.bottom)};
    }
    return bounds;
}

std::vector<RECT> LayerScreenRects(const Layer& layer, const ScreenMapping& mapping)
{
    std::vector<RECT> rects;
    // Rounds down to whole pairs, so 5 vertices count as 4 and reading i + 1 stays in range.
    const size_t count = layer.vertices.size() / 2 * 2;
    if (layer.mode == osmXcard) {
        for (size_t i = 0; i < count; i += 2) {
            const DrawVertex &a = layer.vertices[i], &b = layer.vertices[i + 1];
            rects.push_back({NearestPixel(a.x), NearestPixel(a.y), NearestPixel(b.x), NearestPixel(b.y)});
        }
        return rects;
    }
    D3DXMATRIX toView;
    // Vertices are row vectors, so the matrices apply from left to right: the layer's world, the
    // engine's world, then the view.
    D3DXMatrixMultiply(&toView, &layer.world, &mapping.engineWorld);
    D3DXMatrixMultiply(&toView, &toView, &mapping.engineView);
    std::vector<std::array<float, 4>> points;
    // Starting at 1000 also caps the depth used for projecting at that value.
    float nearest = 1000;
    for (size_t i = 0; i < count; ++i) {
        std::array<float, 4> p{layer.vertices[i].x, layer.vertices[i].y, layer.vertices[i].z, 1};
        Transform(p.data(), toView);
        nearest = std::min(nearest, p[2]);
        points.push_back(p);
    }
    const D3DXMATRIX& projection = layer.hasProjection ? layer.projection : mapping.engineProjection;
    auto toScreen = [&](std::array<float, 4> p, LONG& x, LONG& y) {
        // Every corner is projected at the layer's smallest view depth, so under a perspective
        // projection the farther corners of a tilted layer are not drawn in towards the centre.
        p[2] = nearest;
        Transform(p.data(), projection);
        const float px = p[3] != 0 ? p[0] / p[3] : p[0];
        const float py = p[3] != 0 ? p[1] / p[3] : p[1];
        // Maps -1..1 to screen pixels, then moves the origin to an output centred on the screen:
        // px 0 with a screen of 800 and an output of 640 gives 400 - 80 = 320. Rows count
        // downwards, so y is flipped.
        x = NearestPixel((px + 1) * mapping.screenWidth * 0.5f) - (mapping.screenWidth - mapping.outputWidth) / 2;
        y = NearestPixel((1 - py) * mapping.screenHeight * 0.5f) - (mapping.screenHeight - mapping.outputHeight) / 2;
    };
    for (size_t i = 0; i < count; i += 2) {
        RECT rect{};
        toScreen(points[i], rect.left, rect.top);
        toScreen(points[i + 1], rect.right, rect.bottom);
        rects.push_back(rect);
    }
    return rects;
}

void CollectChangedLayers(const DrawListEntry& entry, const DrawListEntry& previous, const ScreenMapping& mapping,
                          ChangedRegion& region)
{
    auto addLayer = [&](const Layer& layer) {
        for (const RECT& rect : LayerScreenRects(layer, mapping))
            region.Add(rect);
    };
    if (entry.layers.size() == previous.layers.size() && (entry.order != 0) == (previous.order != 0)) {
        for (size_t i = 0; i < entry.layers.size(); ++i)
            if (!entry.layers[i].Equals(previous.layers[i])) {
                // Both places are added, because a layer that moved changes the pixels it left as
                // well as those it now covers.
                addLayer(entry.layers[i]);
                addLayer(previous.layers[i]);
            }
        return;
    }
    // With a different layer count, or an order that turned to or from zero, layers are not
    // matched by index, so all of both entries count as changed.
    for (const Layer& layer : entry.layers)
        addLayer(layer);
    for (const Layer& layer : previous.layers)
        addLayer(layer);
}
