#pragma once
// What the X server of the test shows, grabbed with ffmpeg's x11grab, and the raw
// 32-bit pixel files the grab and the on-screen cases write.
#include <cstdint>
#include <string>
#include <vector>

// The pixels of a file of 32-bit words, as they lie.
std::vector<std::uint32_t> ReadPixels(const std::string& path);
// The width x height rectangle of the screen at (x, y), row by row (0x00RRGGBB), grabbed
// into the file at the path; empty, with a test failure, when ffmpeg fails.
std::vector<std::uint32_t> GrabScreen(int x, int y, int width, int height, const std::string& path);
