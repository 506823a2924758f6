#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "medialib/metadata/FuzzInputHelpers.h"

namespace {

std::vector<std::filesystem::path> InputsOf(const std::string& target)
{
    std::vector<std::filesystem::path> inputs;
    for (const char* kind : {"fuzz", "fuzz-regressions"}) {
        const std::filesystem::path folder = std::filesystem::path(LUMARO_FIXTURE_DIR) / kind / target;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        }
    }
    return inputs;
}

std::vector<std::uint8_t> Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool IsResult(int result)
{
    return result == 0 || result == 1;
}

// Every seed and every kept finding of the fuzz targets goes through its readers
// again: no fault, and each result 0 or 1.
TEST(FuzzRegression, Id3)
{
    const auto inputs = InputsOf("id3");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_PRED1(IsResult, fuzz_input::ReadId3(Bytes(input))) << input;
}

TEST(FuzzRegression, Mp4)
{
    const auto inputs = InputsOf("mp4");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_PRED1(IsResult, fuzz_input::ReadMp4(Bytes(input))) << input;
}

TEST(FuzzRegression, Asf)
{
    const auto inputs = InputsOf("asf");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        for (int result : fuzz_input::ReadAsf(Bytes(input)))
            EXPECT_PRED1(IsResult, result) << input;
    }
}

TEST(FuzzRegression, VorbisApe)
{
    const auto inputs = InputsOf("vorbis_ape");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        for (int result : fuzz_input::ReadVorbisApe(Bytes(input)))
            EXPECT_PRED1(IsResult, result) << input;
    }
}

TEST(FuzzRegression, Exif)
{
    const auto inputs = InputsOf("exif");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_PRED1(IsResult, fuzz_input::ReadExif(Bytes(input))) << input;
}

TEST(FuzzRegression, Playlists)
{
    const auto inputs = InputsOf("playlist");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        const std::vector<int> results = fuzz_input::ReadPlaylists(Bytes(input));
        EXPECT_EQ(results.size(), 9u) << input;
        for (int result : results)
            EXPECT_PRED1(IsResult, result) << input;
    }
}

}  // namespace
