/*
 * Reduces one or two 32-bit ARGB pictures to byte indices into a shared palette of up to 256
 * entries. Quantise runs the stages in a fixed order: reset the palette, filter, give frequent
 * translucent colours their own entries, fill the rest with opaque colours from an octree, then
 * dither. The stages pass pixels and colour counts through the XcardWork scratch buffers, and a
 * per-pixel map says which pixels already have their index. Both Allocate methods must have run
 * for the same picture size before Quantise is called.
 */
#include "Lumaro/display/ColourPlane.h"

#include <algorithm>
#include <map>

namespace {
// Five bits a channel: a cell spans 8 levels of red, green and blue.
constexpr int CubeSide = 32;
constexpr int CubeCells = CubeSide * CubeSide * CubeSide;
// Four bits for each of alpha, red, green and blue: 16 to the fourth power.
constexpr int HistogramCells = 65536;
constexpr std::uint32_t TransparentAlphaLimit = 0x7F;
constexpr std::uint32_t FilterAlphaLimit = 0xC0;
// The most translucent colours that keep their alpha.
constexpr size_t TranslucentColours = 16;
constexpr std::uint32_t TranslucentCellMinimum = 256;
// 195075, the squared distance between black and white, which no two colours can exceed.
constexpr int FarthestDistance = 3 * 255 * 255;

int Alpha(std::uint32_t p)
{
    return int(p >> 24);
}
int Red(std::uint32_t p)
{
    return int(p >> 16 & 0xFF);
}
int Green(std::uint32_t p)
{
    return int(p >> 8 & 0xFF);
}
int Blue(std::uint32_t p)
{
    return int(p & 0xFF);
}

// Nothing is masked, so each channel must already lie in 0..255 or it spills into its neighbour.
std::uint32_t Pack(int a, int r, int g, int b)
{
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

// Red takes bits 10 to 14, green 5 to 9, blue 0 to 4: (255, 128, 0) gives 31, 16, 0 and so cell
// 32256.
int CubeIndex(int r, int g, int b)
{
    return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
}

// One hexadecimal digit a channel, the upper half of each: 0x80402010 falls in cell 0x8421.
int HistogramIndex(std::uint32_t p)
{
    return (Alpha(p) >> 4) << 12 | (Red(p) >> 4) << 8 | (Green(p) >> 4) << 4 | (Blue(p) >> 4);
}

// The cell's red, green and blue bits interleaved, most significant first: cells that
// share a prefix are neighbours in the octree.
std::uint32_t OctreeKey(int cell)
{
    // Cell 32256 has r 31, g 16, b 0; its key in octal is 64444, and dropping the last octal digit
    // gives its parent.
    const int r = cell >> 10, g = cell >> 5 & 31, b = cell & 31;
    std::uint32_t key = 0;
    for (int bit = 4; bit >= 0; --bit)
        key = key << 3 | std::uint32_t((r >> bit & 1) << 2 | (g >> bit & 1) << 1 | (b >> bit & 1));
    return key;
}

// Left squared, as only the order of distances matters.
int Distance(std::uint32_t a, int r, int g, int b)
{
    const int dr = Red(a) - r, dg = Green(a) - g, db = Blue(a) - b;
    return dr * dr + dg * dg + db * db;
}

// Only pure black counts, and the limit is exclusive: 0x7E000000 is transparent, 0x7F000000 is
// not.
bool IsTransparent(std::uint32_t p)
{
    return (p & 0xFFFFFF) == 0 && std::uint32_t(Alpha(p)) < TransparentAlphaLimit;
}
}

void XcardWork::Allocate(int width, int height)
{
    first.assign(size_t(width) * size_t(height), 0);
    second.assign(size_t(width) * size_t(height), 0);
    histogram.assign(HistogramCells, {});
    // Cleared first so that a second call does not list the offsets twice.
    neighbours.clear();
    for (int dr = -4; dr <= 4; ++dr) {
        for (int dg = -4; dg <= 4; ++dg) {
            for (int db = -4; db <= 4; ++db) {
                // A ball of radius 4 cells, 257 offsets in all: (4, 0, 0) is inside with 16, (4,
                // 1, 0) outside with 17.
                if (dr * dr + dg * dg + db * db <= 16)
                    neighbours.push_back({dr, dg, db});
            }
        }
    }
}

// twoInputs_ must be settled before this call, since it decides whether the second picture's
// buffers get any size.
void ColourPlane::Allocate(int width, int height)
{
    width_ = width;
    height_ = height;
    indices_.assign(size_t(width) * size_t(height), 0);
    if (twoInputs_)
        secondIndices_.assign(size_t(width) * size_t(height), 0);
    std::fill(std::begin(rgbPalette_), std::end(rgbPalette_), 0u);
    std::fill(std::begin(osdPalette_), std::end(osdPalette_), OsdEntry{0xFF, 0xFF, 0xFF, 0xFF});
    cube_.assign(CubeCells, {});
    inverse_.assign(CubeCells, 0);
    mappedFirst_.assign(size_t(width) * size_t(height), -1);
    mappedSecond_.assign(twoInputs_ ? size_t(width) * size_t(height) : 0, -1);
}

// Fixed colours take the lowest entries and new ones follow from used_. Both palettes are written
// together so that an index means the same colour in each.
void ColourPlane::ResetPalette()
{
    for (int i = 0; i < 256; ++i) {
        rgbPalette_[i] = 0;
        osdPalette_[i] = UnusedOsdEntry;
    }
    for (int i = 0; i < XcardFixedEntries; ++i) {
        rgbPalette_[i] = XcardFixedColours[size_t(i)];
        osdPalette_[i] = ToOsdEntry(XcardFixedColours[size_t(i)]);
    }
    used_ = XcardFixedEntries;
}

int ColourPlane::AddEntry(std::uint32_t argb)
{
    // Callers must expect -1 once the palette is full. limit_ may not exceed 256, as indices end
    // up in bytes.
    if (used_ >= limit_)
        return -1;
    rgbPalette_[used_] = argb;
    osdPalette_[used_] = ToOsdEntry(argb);
    return used_++;
}

// Leaves the cleaned picture in work.first and adds its translucent pixels to the histogram, which
// the caller must have emptied.
void ColourPlane::Prefilter(const std::uint32_t* input, bool antiflicker, XcardWork& work)
{
    const size_t count = size_t(width_) * size_t(height_);
    for (size_t i = 0; i < count; ++i)
        work.first[i] = IsTransparent(input[i]) ? 0 : input[i];
    if (antiflicker && height_ > 2) {
        // Filtered from the unfiltered rows: each pixel blends with its neighbours
        // above and below.
        std::vector<std::uint32_t> source(work.first.begin(), work.first.end());
        // The top and bottom rows lack a neighbour on one side and stay unfiltered.
        for (int y = 1; y < height_ - 1; ++y) {
            for (int x = 0; x < width_; ++x) {
                const size_t i = size_t(y) * size_t(width_) + size_t(x);
                const std::uint32_t p = source[i];
                const std::uint32_t above = source[i - size_t(width_)];
                const std::uint32_t below = source[i + size_t(width_)];
                // Transparent pixels stay zero, so a shape does not bleed into the empty area
                // around it.
                if (p == 0)
                    continue;
                // Filtering is skipped only if all three pixels are below alpha 192; one stronger
                // neighbour is enough to blend.
                if (std::uint32_t(Alpha(p)) < FilterAlphaLimit && std::uint32_t(Alpha(above)) < FilterAlphaLimit
                    && std::uint32_t(Alpha(below)) < FilterAlphaLimit)
                    continue;
                std::uint32_t filtered = 0;
                // Alpha is blended like the colours, with weights 1, 2, 1: above 0, own 255 and
                // below 255 give 765 / 4 = 191.
                for (int shift = 0; shift < 32; shift += 8) {
                    const int channel =
                        (2 * int(p >> shift & 0xFF) + int(above >> shift & 0xFF) + int(below >> shift & 0xFF)) / 4;
                    filtered |= std::uint32_t(std::clamp(channel, 0, 255)) << shift;
                }
                work.first[i] = filtered;
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const std::uint32_t p = work.first[i];
        const int alpha = Alpha(p);
        // Alpha 0 and 255 are left out because neither needs a translucent entry.
        if (alpha >= 1 && alpha <= 254) {
            XcardWork::HistogramCell& cell = work.histogram[size_t(HistogramIndex(p))];
            cell.sum[0] += std::uint32_t(alpha);
            cell.sum[1] += std::uint32_t(Red(p));
            cell.sum[2] += std::uint32_t(Green(p));
            cell.sum[3] += std::uint32_t(Blue(p));
            ++cell.count;
        }
    }
}

// Afterwards mapped holds a final palette index, or -1 for a pixel that goes on to the opaque
// palette and dithering. A translucent pixel without an entry is changed in place: red 200 at
// alpha 128 becomes 100.
void ColourPlane::MapTranslucent(std::vector<std::uint32_t>& pixels, std::vector<int>& mapped, XcardWork& work,
                                 std::uint32_t threshold)
{
    for (size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t p = pixels[i];
        const int alpha = Alpha(p);
        mapped[i] = -1;
        if (alpha == 0) {
            mapped[i] = 0;
            continue;
        }
        if (alpha == 255)
            continue;
        XcardWork::HistogramCell& cell = work.histogram[size_t(HistogramIndex(p))];
        // A threshold of 0 means that no cell qualified. Without that test even an empty cell
        // would pass, and the average below would divide by zero.
        if (threshold != 0 && cell.count >= threshold) {
            // Index 0 means not tried yet, a positive one is the cell's entry, and -1 records a
            // full palette so that later pixels do not ask again.
            if (cell.index == 0) {
                const std::uint32_t n = cell.count;
                const int entry = AddEntry(
                    Pack(int(cell.sum[0] / n), int(cell.sum[1] / n), int(cell.sum[2] / n), int(cell.sum[3] / n)));
                cell.index = entry > 0 ? entry : -1;
            }
            if (cell.index > 0) {
                mapped[i] = cell.index;
                continue;
            }
        }
        // Darkened by its alpha and drawn opaque.
        pixels[i] = Pack(255, Red(p) * alpha / 256, Green(p) * alpha / 256, Blue(p) * alpha / 256);
    }
}

// Colours are counted over both pictures because they share one palette.
void ColourPlane::BuildOpaquePalette(const std::vector<std::uint32_t>* inputs[2], const std::vector<int>* mapped[2])
{
    for (CubeCell& cell : cube_)
        cell = {};
    // Cells that hold a fixed colour are locked and get no further entry. Entry 0 is left out, as
    // it stands for transparent pixels.
    for (int i = 1; i < XcardFixedEntries; ++i) {
        const std::uint32_t c = XcardFixedColours[size_t(i)];
        CubeCell& cell = cube_[size_t(CubeIndex(Red(c), Green(c), Blue(c)))];
        cell.locked = true;
        cell.index = i;
    }
    for (int input = 0; input < 2; ++input) {
        if (!inputs[input])
            continue;
        const std::vector<std::uint32_t>& pixels = *inputs[input];
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Pixels that already have an index must not use up opaque entries.
            if ((*mapped[input])[i] >= 0)
                continue;
            const std::uint32_t p = pixels[i];
            CubeCell& cell = cube_[size_t(CubeIndex(Red(p), Green(p), Blue(p)))];
            cell.sum[0] += std::uint32_t(Red(p));
            cell.sum[1] += std::uint32_t(Green(p));
            cell.sum[2] += std::uint32_t(Blue(p));
            ++cell.count;
        }
    }

    // Octree nodes over the unlocked cells in use, keyed by their interleaved bits;
    // groups of eight siblings merge, the least used first, until the palette fits.
    struct Node {
        std::uint64_t sum[3];
        std::uint64_t count;
    };
    std::map<std::uint32_t, Node> nodes;
    for (int c = 0; c < CubeCells; ++c) {
        const CubeCell& cell = cube_[size_t(c)];
        if (cell.count == 0 || cell.locked)
            continue;
        nodes[OctreeKey(c)] = {{cell.sum[0], cell.sum[1], cell.sum[2]}, cell.count};
    }
    const size_t available = size_t(std::max(0, limit_ - used_));
    // Nodes of mixed levels once the last merge stopped part way.
    std::vector<Node> settled;
    // With no room at all the loop must not start: merging ends at one node, which would still be
    // more than zero, for ever.
    while (available > 0 && nodes.size() > available) {
        std::map<std::uint32_t, std::vector<std::uint32_t>> groups;
        for (const auto& [key, node] : nodes)
            groups[key >> 3].push_back(key);
        // Sorting by pixel total and then by parent key makes the result the same for the same
        // picture, even when totals tie.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
        for (const auto& [parent, children] : groups) {
            std::uint64_t total = 0;
            for (std::uint32_t child : children)
                total += nodes[child].count;
            order.emplace_back(total, parent);
        }
        std::sort(order.begin(), order.end());
        // Merging every group of this level is not enough: merge them all and go up a
        // level. Otherwise merge the least used groups until the palette fits.
        const bool mergeAll = groups.size() > available;
        // Filled only when the whole level merges. After a partial merge it stays empty, which
        // ends the loop.
        std::map<std::uint32_t, Node> next;
        size_t remaining = nodes.size();
        for (const auto& [total, parent] : order) {
            const std::vector<std::uint32_t>& children = groups[parent];
            if (!mergeAll && remaining <= available) {
                for (std::uint32_t child : children)
                    settled.push_back(nodes[child]);
                continue;
            }
            Node merged{};
            for (std::uint32_t child : children) {
                for (int k = 0; k < 3; ++k)
                    merged.sum[k] += nodes[child].sum[k];
                merged.count += nodes[child].count;
            }
            // Merging n children frees n - 1 places: 100 nodes with room for 90 drop to 93 and
            // then 86 after two full groups, and the other groups stay as they are.
            remaining -= children.size() - 1;
            if (mergeAll)
                next[parent] = merged;
            else
                settled.push_back(merged);
        }
        nodes = std::move(next);
    }
    // Adds nodes only when the loop never ran; otherwise they are all in settled by now.
    for (const auto& [key, node] : nodes)
        settled.push_back(node);
    // Each node comes from a cell with at least one pixel, so the count is never zero here.
    for (const Node& node : settled) {
        if (AddEntry(
                Pack(255, int(node.sum[0] / node.count), int(node.sum[1] / node.count), int(node.sum[2] / node.count)))
            < 0)
            break;
    }
}

// Each opaque entry offers itself to the cells around its own, and the nearest one wins. Cells out
// of reach of every entry keep 0 and are filled by NearestEntry when first needed.
void ColourPlane::BuildInverseMap(const XcardWork& work)
{
    std::fill(inverse_.begin(), inverse_.end(), BYTE(0));
    for (int entry = 1; entry < used_; ++entry) {
        const std::uint32_t colour = rgbPalette_[entry];
        if (Alpha(colour) != 255)
            continue;
        const int r = Red(colour) >> 3, g = Green(colour) >> 3, b = Blue(colour) >> 3;
        for (const auto& offset : work.neighbours) {
            const int cr = r + offset[0], cg = g + offset[1], cb = b + offset[2];
            if (cr < 0 || cg < 0 || cb < 0 || cr >= CubeSide || cg >= CubeSide || cb >= CubeSide)
                continue;
            BYTE& current = inverse_[size_t(cr << 10 | cg << 5 | cb)];
            // Measured from the cell's lowest corner; on a tie the earlier entry stays.
            const int distance = Distance(colour, cr << 3, cg << 3, cb << 3);
            if (current == 0 || distance < Distance(rgbPalette_[current], cr << 3, cg << 3, cb << 3))
                current = BYTE(entry);
        }
    }
}

// The answer is stored for the whole cell, so later colours in that cell get the same entry. The
// cache holds for one palette only and must be rebuilt after any change to it. Returns 0 if there
// is no opaque entry from 1 up.
int ColourPlane::NearestEntry(int r, int g, int b)
{
    BYTE& cached = inverse_[size_t(CubeIndex(r, g, b))];
    if (cached != 0)
        return cached;
    int best = 0;
    int bestDistance = FarthestDistance;
    for (int entry = 1; entry < used_; ++entry) {
        if (Alpha(rgbPalette_[entry]) != 255)
            continue;
        const int distance = Distance(rgbPalette_[entry], r, g, b);
        // The second test accepts the first opaque entry even at the farthest distance, as for
        // white against black.
        if (distance < bestDistance || best == 0) {
            best = entry;
            bestDistance = distance;
        }
    }
    cached = BYTE(best);
    return best;
}

// Floyd-Steinberg dithering: the error of each pixel goes 7/16 to the right and 3/16, 5/16 and
// 1/16 to the row below. The output is written top row first.
void ColourPlane::Diffuse(const std::vector<std::uint32_t>& pixels, const std::vector<int>& mapped,
                          std::vector<BYTE>& out)
{
    const size_t width = size_t(width_);
    // Errors of this row and the next, three channels a pixel, one pixel of margin.
    std::vector<int> current((width + 2) * 3, 0);
    std::vector<int> next((width + 2) * 3, 0);
    for (int row = 0; row < height_; ++row) {
        // The input is bottom-up: its last row is the picture's top.
        const size_t source = size_t(height_ - 1 - row) * width;
        const size_t target = size_t(row) * width;
        // After the swap this buffer still holds the errors of the row just finished.
        std::fill(next.begin(), next.end(), 0);
        for (size_t x = 0; x < width; ++x) {
            // Such pixels neither take nor pass on an error; whatever reached them is dropped.
            if (mapped[source + x] >= 0) {
                out[target + x] = BYTE(mapped[source + x]);
                continue;
            }
            const std::uint32_t p = pixels[source + x];
            int colour[3] = {Red(p), Green(p), Blue(p)};
            for (int k = 0; k < 3; ++k)
                colour[k] = std::clamp(colour[k] + current[(x + 1) * 3 + size_t(k)] / 16, 0, 255);
            const int entry = NearestEntry(colour[0], colour[1], colour[2]);
            out[target + x] = BYTE(entry);
            const std::uint32_t chosen = rgbPalette_[entry];
            const int error[3] = {colour[0] - Red(chosen), colour[1] - Green(chosen), colour[2] - Blue(chosen)};
            // Errors are summed in sixteenths and divided once when read: an error of 10 adds 70
            // to the right, which alone shifts that pixel by 70 / 16 = 4. The margin lets the
            // first and last pixels write sideways without a check.
            for (int k = 0; k < 3; ++k) {
                const size_t at = (x + 1) * 3 + size_t(k);
                current[at + 3] += 7 * error[k];
                next[at - 3] += 3 * error[k];
                next[at] += 5 * error[k];
                next[at + 3] += 1 * error[k];
            }
        }
        std::swap(current, next);
    }
}

void ColourPlane::Quantise(const std::uint32_t* input, const std::uint32_t* second, bool antiflicker, XcardWork& work)
{
    ResetPalette();
    // Clears the cells' entry numbers along with their counts, since those refer to the previous
    // palette.
    std::fill(work.histogram.begin(), work.histogram.end(), XcardWork::HistogramCell{});
    // Only the first picture is filtered and counted; the second can merely use translucent
    // entries for cells that are frequent in the first.
    Prefilter(input, antiflicker, work);
    const size_t count = size_t(width_) * size_t(height_);
    if (twoInputs_) {
        // The frame buffer starts as 0x01000000 everywhere: that is transparent.
        for (size_t i = 0; i < count; ++i)
            work.second[i] = second ? second[i] - 0x01000000u : 0;
    }

    std::vector<std::uint32_t> counts;
    for (const XcardWork::HistogramCell& cell : work.histogram) {
        if (cell.count >= TranslucentCellMinimum)
            counts.push_back(cell.count);
    }
    std::sort(counts.begin(), counts.end(), std::greater<>());
    // The sixteenth largest count, or the smallest if fewer cells qualify: with counts 900, 400
    // and 300 it is 300.
    const std::uint32_t threshold = counts.empty() ? 0 : counts[std::min(counts.size(), TranslucentColours) - 1];

    // Translucent colours come before the opaque palette, which has to make do with the entries
    // left over.
    MapTranslucent(work.first, mappedFirst_, work, threshold);
    if (twoInputs_)
        MapTranslucent(work.second, mappedSecond_, work, threshold);
    const std::vector<std::uint32_t>* inputs[2] = {&work.first, twoInputs_ ? &work.second : nullptr};
    const std::vector<int>* mapped[2] = {&mappedFirst_, &mappedSecond_};
    BuildOpaquePalette(inputs, mapped);
    // Needs the finished palette, and the dithering below relies on the map.
    BuildInverseMap(work);
    Diffuse(work.first, mappedFirst_, indices_);
    if (twoInputs_)
        Diffuse(work.second, mappedSecond_, secondIndices_);
}
