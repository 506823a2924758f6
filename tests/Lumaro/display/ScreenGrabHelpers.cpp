/*
 * Runs ffmpeg to write one raw screen frame to a file, then loads that file as 32-bit pixels and
 * clears their top byte.
 */
#include "ScreenGrabHelpers.h"

#include "platform/shell/ShellProcess.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

std::vector<std::uint32_t> ReadPixels(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Rounds down, so 10 bytes give 2 pixels; a file that can't be opened gives none.
    std::vector<std::uint32_t> pixels(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
    return pixels;
}

std::vector<std::uint32_t> GrabScreen(int x, int y, int width, int height, const std::string& path)
{
    const char* display = std::getenv("DISPLAY");
    const test_support::ProgramOutput run = test_support::RunProgram(
        FindOnPath("ffmpeg"),
        {"-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
         std::to_string(width) + "x" + std::to_string(height), "-i",
         std::string(display ? display : ":0") + "+" + std::to_string(x) + "," + std::to_string(y), "-frames:v", "1",
         "-pix_fmt", "bgra", "-f", "rawvideo", path});
    if (run.exitStatus != 0) {
        ADD_FAILURE() << "ffmpeg x11grab: " << run.errors;
        return {};
    }
    std::vector<std::uint32_t> pixels = ReadPixels(path);
    // Little-endian bgra bytes read as 0xAARRGGBB; dropping the alpha lets tests compare plain
    // colours.
    for (std::uint32_t& pixel : pixels)
        pixel &= 0xFFFFFF;
    return pixels;
}
