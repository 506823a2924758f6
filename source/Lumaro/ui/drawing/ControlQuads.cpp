/*
 * Turns a control's rectangle and its picture's slice layout into textured quads, and those into
 * vertices. BuildControlQuads scales the rectangle to whole output pixels with DrawingScale,
 * measures the slices and walks cells over the rectangle; AddCell cuts each cell into at most nine
 * quads, which form one group. The quads carry fractions of the picture from 0 to 1, and
 * AppendQuadVertices later turns these into positions on the atlas page, for which it needs the
 * page size and the display mode. Nothing is kept between calls.
 */
#include "Lumaro/ui/drawing/ControlQuads.h"

#include <cmath>

#include "Lumaro/ui/drawing/LayerQuad.h"
#include "idl/OSDScreenMode.h"

namespace {

// Rounds through float to the nearest whole pixel; under the default rounding mode a half goes to
// the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
LONG RoundSingle(double value)
{
    return static_cast<LONG>(std::nearbyint(static_cast<float>(value)));
}

// The output-pixel sizes of a slice layout and the fractions of its slice edges.
struct Slices {
    LONG left = 0, right = 0, top = 0, bottom = 0;
    LONG patternWidth = 0, patternHeight = 0;
    LONG middle = 0, middleV = 0;
    float uL = 0, uR = 1, vT = 0, vB = 1;
};

// The layout lists its slices as left, middle, right, then top, middle, bottom. Widths of 10, 80
// and 10 give uL 0.1 and uR 0.9; if they add up to 0 the fractions stay 0 and 1, so the middle
// band shows the full picture.
Slices MeasureSlices(const SliceLayout& layout, LONG designWidth, LONG designHeight, const DrawingScale& scale)
{
    const LONG* s = layout.slices;
    Slices m;
    const LONG sw = s[0] + s[1] + s[2];
    const LONG sh = s[3] + s[4] + s[5];
    if (sw > 0) {
        m.uL = static_cast<float>(s[0]) / static_cast<float>(sw);
        m.uR = static_cast<float>(s[0] + s[1]) / static_cast<float>(sw);
    }
    if (sh > 0) {
        m.vT = static_cast<float>(s[3]) / static_cast<float>(sh);
        m.vB = static_cast<float>(s[3] + s[4]) / static_cast<float>(sh);
    }
    m.left = scale.SliceX(s[0], designWidth);
    m.right = scale.SliceX(s[2], designWidth);
    m.top = scale.SliceY(s[3], designHeight);
    m.bottom = scale.SliceY(s[5], designHeight);
    m.patternWidth = scale.SliceX(sw, designWidth);
    m.patternHeight = scale.SliceY(sh, designHeight);
    // The middle is the remainder rather than a rounded size of its own, so the three parts add up
    // to the pattern exactly.
    m.middle = m.patternWidth - m.left - m.right;
    m.middleV = m.patternHeight - m.top - m.bottom;
    // A middle that rounds away between two sides takes a pixel from each.
    if (m.middle == 0 && m.left > 0 && m.right > 0) {
        // Sides of 2 in a pattern of 4 become 1, 2, 1: the sum is unchanged and the middle stays
        // visible.
        m.middle = 2;
        --m.left;
        --m.right;
    }
    if (m.middleV == 0 && m.top > 0 && m.bottom > 0) {
        m.middleV = 2;
        --m.top;
        --m.bottom;
    }
    return m;
}

class QuadSink {
public:
    QuadSink(const ImageAtlasPlace* a, const ImageAtlasPlace* b) : a_(a), b_(b) {}

    // Drops empty and inverted rectangles, so a slice of size 0 yields no quad.
    void Add(std::vector<ControlQuad>& group, LONG x0, LONG y0, LONG x1, LONG y1, float u0, float v0, float u1,
             float v1) const
    {
        if (x1 - x0 <= 0 || y1 - y0 <= 0)
            return;
        group.push_back({a_, b_, x0, y0, x1, y1, u0, v0, u1, v1});
    }

private:
    const ImageAtlasPlace* a_;
    const ImageAtlasPlace* b_;
};

// One cell's slices: columns [x, x + L], [x + L, x + w - R], [x + w - R, x + w] and rows
// likewise; which of them are cut depends on the mode.
void AddCell(const QuadSink& sink, std::vector<ControlQuad>& group, const Slices& m, bool across, bool down, LONG x,
             LONG y, LONG w, LONG h)
{
    struct Band {
        LONG from, to;
        float f0, f1;
    };
    // An uncut direction is one band over the full cell. Cut across with x 100, w 200 and sides of
    // 10, the columns are 100 to 110, 110 to 290 and 290 to 300: only the middle one stretches.
    std::vector<Band> columns{{x, x + w, 0, 1}};
    std::vector<Band> rows{{y, y + h, 0, 1}};
    if (across)
        columns = {
            {x, x + m.left, 0, m.uL}, {x + m.left, x + w - m.right, m.uL, m.uR}, {x + w - m.right, x + w, m.uR, 1}};
    if (down)
        rows = {{y, y + m.top, 0, m.vT}, {y + m.top, y + h - m.bottom, m.vT, m.vB}, {y + h - m.bottom, y + h, m.vB, 1}};
    for (const Band& row : rows)
        for (const Band& column : columns)
            sink.Add(group, column.from, row.from, column.to, row.to, column.f0, row.f0, column.f1, row.f1);
}

} // namespace

LONG DrawingScale::ToOutputX(LONG v) const
{
    return RoundSingle(double(v) * outputWidth / rasterWidth);
}

LONG DrawingScale::ToOutputY(LONG v) const
{
    return RoundSingle(double(v) * outputHeight / rasterHeight);
}

// Scales a design length to the layout, then to output pixels, and rounds once at the end so that
// errors do not add up. With layoutWidth 1280, designWidth 1600, outputWidth 1920 and rasterWidth
// 1280, a slice of 25 gives 20, then 30.
LONG DrawingScale::SliceX(LONG s, LONG designWidth) const
{
    return RoundSingle(double(layoutWidth) * s / designWidth * outputWidth / rasterWidth);
}

LONG DrawingScale::SliceY(LONG s, LONG designHeight) const
{
    return RoundSingle(double(layoutHeight) * s / designHeight * outputHeight / rasterHeight);
}

float DrawingScale::OutputPerRasterX() const
{
    return rasterWidth > 0 ? static_cast<float>(outputWidth) / static_cast<float>(rasterWidth) : 1.0f;
}

float DrawingScale::OutputPerRasterY() const
{
    return rasterHeight > 0 ? static_cast<float>(outputHeight) / static_cast<float>(rasterHeight) : 1.0f;
}

std::vector<std::vector<ControlQuad>> BuildControlQuads(const SliceLayout& layout, const ImageAtlasPlace* a,
                                                        const ImageAtlasPlace* b, const DrawingScale& scale, LONG x,
                                                        LONG y, LONG width, LONG height)
{
    std::vector<std::vector<ControlQuad>> groups;
    const ImageAtlasPlace* primary = a ? a : b;
    if (!primary)
        return groups;
    // With only b present, it becomes the first picture and the second stays null. Tile sizes come
    // from the first picture alone.
    const QuadSink sink(primary, a ? b : nullptr);
    const LONG X = scale.ToOutputX(x), Y = scale.ToOutputY(y);
    const LONG W = scale.ToOutputX(width), H = scale.ToOutputY(height);
    const LONG designWidth = layout.designWidth > 0 ? layout.designWidth : 1600;
    const LONG designHeight = layout.designHeight > 0 ? layout.designHeight : 1200;

    // Walks cells of the given sizes and steps over the rectangle; a step of 0 ends it.
    auto walk = [&](LONG cellWidth, LONG stepX, LONG cellHeight, LONG stepY, bool across, bool down, const Slices& m) {
        // A step that is not positive would never bring the loops to the far edge.
        if (stepX <= 0 || stepY <= 0 || cellWidth <= 0 || cellHeight <= 0)
            return;
        // Cells keep their full size at the far edge: with X 100, W 250 and a step of 100 they
        // start at 100, 200 and 300, and the last one reaches 400 rather than 350.
        for (LONG row = Y; row < Y + H; row += stepY)
            for (LONG column = X; column < X + W; column += stepX) {
                std::vector<ControlQuad> group;
                AddCell(sink, group, m, across, down, column, row, cellWidth, cellHeight);
                if (!group.empty())
                    groups.push_back(std::move(group));
            }
    };
    auto whole = [&] {
        std::vector<ControlQuad> group;
        sink.Add(group, X, Y, X + W, Y + H, 0, 0, 1, 1);
        if (!group.empty())
            groups.push_back(std::move(group));
    };

    // No slices are cut in this mode. A direction that is not tiled takes the full rectangle as
    // its cell, so its loop runs once.
    if (layout.drawMode == 1) {
        const LONG tileWidth = scale.SliceX(primary->width, designWidth);
        const LONG tileHeight = scale.SliceY(primary->height, designHeight);
        const LONG cellWidth = layout.tileHorizontal ? tileWidth : W;
        const LONG cellHeight = layout.tileVertical ? tileHeight : H;
        walk(cellWidth, cellWidth, cellHeight, cellHeight, false, false, Slices{});
        return groups;
    }
    const Slices m = MeasureSlices(layout, designWidth, designHeight, scale);
    const LONG columnWidth = layout.tileHorizontal ? m.patternWidth : W;
    const LONG rowHeight = layout.tileVertical ? m.patternHeight : H;
    switch (layout.drawMode) {
    case 2:
        // Below the pattern width the side slices have no room, so the whole picture is squeezed
        // in uncut. From there on the sides keep their size: with sides of 20, an untiled width of
        // 200 leaves 160 for the middle.
        if (W < m.patternWidth)
            whole();
        else
            walk(columnWidth, columnWidth, layout.tileVertical ? m.middleV : H, layout.tileVertical ? m.middleV : H,
                 true, false, m);
        break;
    case 3:
        if (H < m.patternHeight)
            whole();
        else
            walk(layout.tileHorizontal ? m.middle : W, layout.tileHorizontal ? m.middle : W, rowHeight, rowHeight,
                 false, true, m);
        break;
    case 4:
        if (H < m.patternHeight && W < m.patternWidth) {
            whole();
        } else if (H < m.patternHeight) {
            // Only the direction that has room is cut, and neither is tiled in these two cases.
            walk(W, W, H, H, true, false, m);
        } else if (W < m.patternWidth) {
            walk(W, W, H, H, false, true, m);
        } else {
            // Tiled cells repeat the pattern together with its borders; an untiled rectangle is
            // one cell.
            walk(columnWidth, columnWidth, rowHeight, rowHeight, true, true, m);
        }
        break;
    default:
        break;
    }
    return groups;
}

void AppendQuadVertices(const std::vector<ControlQuad>& quads, float z, const RECT& clip, LONG displayMode,
                        LONG pageWidth, LONG pageHeight, std::vector<DrawVertex>& vertices)
{
    // Normalised on the page in the Direct3D mode, page pixels in the others.
    const bool normalised = displayMode == osmVMR9;
    const float unitX = normalised ? static_cast<float>(pageWidth) : 1.0f;
    const float unitY = normalised ? static_cast<float>(pageHeight) : 1.0f;
    for (const ControlQuad& quad : quads) {
        auto range = [&](const ImageAtlasPlace* place) {
            if (!place || pageWidth <= 0 || pageHeight <= 0)
                return TextureRange{};
            const float w = static_cast<float>(place->width), h = static_cast<float>(place->height);
            // Each picture uses its own origin and size, so two pictures of different sizes cover
            // the same quad. An originX of 256, a width of 128 and uMin 0.5 give 320 in page
            // pixels, or 0.625 on a page 512 wide when normalised.
            return TextureRange{(place->originX + quad.uMin * w) / unitX, (place->originY + quad.vMin * h) / unitY,
                                (place->originX + quad.uMax * w) / unitX, (place->originY + quad.vMax * h) / unitY};
        };
        AppendCroppedQuad(static_cast<float>(quad.x0), static_cast<float>(quad.y0), static_cast<float>(quad.x1),
                          static_cast<float>(quad.y1), clip, range(quad.a), range(quad.b), z, displayMode, vertices);
    }
}
