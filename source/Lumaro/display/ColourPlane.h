#pragma once
// One colour plane of the Xcard OSD: 32-bit pictures reduced to palette indices with
// up to `limit` entries. The most frequent translucent colours (at most 16) keep their
// alpha; the opaque colours are counted in a 32 × 32 × 32 colour cube, reduced by
// merging groups of eight neighbouring cells when there are too many, and mapped with
// Floyd–Steinberg error diffusion through an inverse map of the cube.
#include "Lumaro/display/XcardPalette.h"

#include <array>
#include <cstdint>
#include <vector>

// The work memory both planes share: allocated once at sizing.
struct XcardWork {
    struct HistogramCell {
        std::uint32_t sum[4];
        std::uint32_t count;
        int index;
    };
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    // Cells of the top 4 bits of alpha, red, green and blue.
    std::vector<HistogramCell> histogram;
    // Every (dr, dg, db) from -4 to 4 with dr² + dg² + db² ≤ 16.
    std::vector<std::array<int, 3>> neighbours;

    void Allocate(int width, int height);
};

class ColourPlane {
public:
    ColourPlane(int limit, bool twoInputs) : limit_(limit), twoInputs_(twoInputs) {}

    void Allocate(int width, int height);
    // Quantises the input (rows bottom-up, 0xAARRGGBB) and, for a two-input plane,
    // the second input (the frame buffer, may be null) into the index buffers.
    void Quantise(const std::uint32_t* input, const std::uint32_t* second, bool antiflicker, XcardWork& work);

    const std::vector<BYTE>& Indices() const { return indices_; }
    const std::vector<BYTE>& SecondIndices() const { return secondIndices_; }
    const OsdEntry* OsdPalette() const { return osdPalette_; }
    std::uint32_t Colour(int index) const { return rgbPalette_[index]; }
    int EntriesInUse() const { return used_; }
    int Limit() const { return limit_; }

private:
    struct CubeCell {
        std::uint32_t sum[3];
        std::uint32_t count;
        bool locked;
        int index;
    };

    void ResetPalette();
    int AddEntry(std::uint32_t argb);
    void Prefilter(const std::uint32_t* input, bool antiflicker, XcardWork& work);
    // Marks translucent pixels: -1 still to be mapped, else the index they take.
    void MapTranslucent(std::vector<std::uint32_t>& pixels, std::vector<int>& mapped, XcardWork& work,
                        std::uint32_t threshold);
    void BuildOpaquePalette(const std::vector<std::uint32_t>* inputs[2], const std::vector<int>* mapped[2]);
    void BuildInverseMap(const XcardWork& work);
    int NearestEntry(int r, int g, int b);
    void Diffuse(const std::vector<std::uint32_t>& pixels, const std::vector<int>& mapped, std::vector<BYTE>& out);

    int limit_;
    bool twoInputs_;
    int width_ = 0;
    int height_ = 0;
    std::vector<BYTE> indices_;
    std::vector<BYTE> secondIndices_;
    std::uint32_t rgbPalette_[256] = {};
    OsdEntry osdPalette_[256] = {};
    int used_ = XcardFixedEntries;
    std::vector<CubeCell> cube_;
    std::vector<BYTE> inverse_;
    std::vector<int> mappedFirst_;
    std::vector<int> mappedSecond_;
};
