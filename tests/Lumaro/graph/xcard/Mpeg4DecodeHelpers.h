#pragma once
// FFmpeg's MPEG-4 Visual decoder for the encoder's tests: a stream's pictures as
// planar 4:2:0, and the picture distance in dB.
#include <cstdint>
#include <span>
#include <vector>

struct DecodedPicture {
    int width = 0;
    int height = 0;
    bool interlaced = false;
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> u;
    std::vector<std::uint8_t> v;
};

// Decodes the packets in order (the first carries the stream header); every picture
// the decoder gives, empty when it refuses the stream.
std::vector<DecodedPicture> DecodeMpeg4(const std::vector<std::vector<std::uint8_t>>& packets);

// Peak signal-to-noise ratio of two planes of the same size; 99 when they are equal.
double Psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
