#pragma once
// The encoder's picture in 4:2:0: a luma plane padded to whole macroblocks and two
// chroma planes of half its size, filled from the input layouts the encoder takes.
#include <cstdint>
#include <vector>

// The input layouts, by their code.
enum class EncoderInputLayout : int {
    Yv12 = 0, // planar 4:2:0: Y, then V, then U
    Yuy2 = 1, // packed 4:2:2: Y0 U Y1 V
    Uyvy = 2, // packed 4:2:2: U Y0 V Y1
    Yvyu = 3, // packed 4:2:2: Y0 V Y1 U
    I420 = 4, // planar 4:2:0: Y, U, V
    Rgb32 = 5, // B G R x, rows bottom-up
    Rgb24 = 6, // B G R, rows bottom-up (rows of whole 32-bit words)
};

struct EncoderPlanes {
    int lumaStride = 0;
    int lumaRows = 0;
    int chromaStride = 0;
    int chromaRows = 0;
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> u;
    std::vector<std::uint8_t> v;

    // Planes of mbWidth x mbHeight macroblocks, zeroed; false when memory runs out.
    bool Allocate(int mbWidth, int mbHeight);
    void Free();

    // The bytes Convert reads of a picture of the layout and size.
    static std::size_t PictureBytes(EncoderInputLayout layout, int width, int height);

    // Converts a picture of width x height pixels whose rows follow each other without
    // gaps (RGB24 rows end on a 32-bit word). The padding beyond the picture is kept.
    void Convert(const std::uint8_t* picture, EncoderInputLayout layout, int width, int height);
    // Turns the picture's rows upside down.
    void Flip(int height);
};
