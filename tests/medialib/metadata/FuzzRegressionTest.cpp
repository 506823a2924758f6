/*
 * Replays the kept inputs of six fuzz targets through the shared reader runs, one test per target.
 * Each test lists its inputs by target name, loads the bytes of each and checks every returned
 * code, with the input streamed into the failure message. A crash in a reader ends the whole test
 * program, so the checks only see reads that returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "medialib/metadata/FuzzInputHelpers.h"
#include "support/FuzzInputs.h"

namespace {

// A named predicate lets EXPECT_PRED1 print the value that failed.
bool IsResult(int result)
{
    return result == 0 || result == 1;
}

// Every seed and every kept finding of the fuzz targets goes through its readers
// again: no fault, and each result 0 or 1.
TEST(FuzzRegression, Id3)
{
    const auto inputs = FuzzInputsOf("id3");
    // Without this an empty list would skip the loop and pass.
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_PRED1(IsResult, fuzz_input::ReadId3(FuzzInputBytes(input))) << input;
}

TEST(FuzzRegression, Mp4)
{
    const auto inputs = FuzzInputsOf("mp4");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_PRED1(IsResult, fuzz_input::ReadMp4(FuzzInputBytes(input))) << input;
}

TEST(FuzzRegression, Asf)
{
    const auto inputs = FuzzInputsOf("asf");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        for (int result : fuzz_input::ReadAsf(FuzzInputBytes(input)))
            EXPECT_PRED1(IsResult, result) << input;
    }
}

TEST(FuzzRegression, VorbisApe)
{
    const auto inputs = FuzzInputsOf("vorbis_ape");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        for (int result : fuzz_input::ReadVorbisApe(FuzzInputBytes(input)))
            EXPECT_PRED1(IsResult, result) << input;
    }
}

TEST(FuzzRegression, Exif)
{
    const auto inputs = FuzzInputsOf("exif");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_PRED1(IsResult, fuzz_input::ReadExif(FuzzInputBytes(input))) << input;
}

TEST(FuzzRegression, Playlists)
{
    const auto inputs = FuzzInputsOf("playlist");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        const std::vector<int> results = fuzz_input::ReadPlaylists(FuzzInputBytes(input));
        // Eight extensions plus one MIME run make 9. An empty list, given when the stream cannot
        // be made, would otherwise pass the loop below unseen.
        EXPECT_EQ(results.size(), 9u) << input;
        for (int result : results)
            EXPECT_PRED1(IsResult, result) << input;
    }
}

} // namespace
