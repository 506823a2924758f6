/*
 * Feeds small tables through the vendor word search and the video memory rounding, and streams the
 * input on a mismatch so that the failing row can be told from the others.
 */
#include "LumaroInstallAction/DirectXCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(DirectXRulesTest, VendorWordsMatchWholeWordsInTableOrder)
{
    // "ATI" counts wherever it stands as a word, even late in the Matrox row, while the same
    // letters inside "Corporation" or "communication" give an empty result.
    const struct {
        const char* description;
        const wchar_t* vendor;
    } cases[] = {
        {"NVIDIA GeForce FX 5200", L"nvidia"},
        {"NVIDIA Corporation", L"nvidia"},
        {"ATI Radeon", L"ati"},
        {"Mesa/X.org llvmpipe (LLVM 15.0.7, 256 bits)", L""},
        {"Intel(R) HD Graphics 620", L"intel"},
        {"S3 Graphics ProSavage", L"s3"},
        {"VIA/S3G UniChrome", L"via"},
        {"Matrox Graphics Inc. with ATI inside", L"ati"},
        {"Corporation of communication devices", L""},
        {"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindVendorWord(c.description), c.vendor) << c.description;
}

TEST(DirectXRulesTest, VideoMemoryIsRoundedUpByItsSize)
{
    constexpr ULONGLONG MB = 1024 * 1024;
    // An exact step stays as it is (8 MB), one byte more than nothing already gives 8 MB, and 17
    // MB goes up to 32 MB.
    const struct {
        ULONGLONG bytes;
        ULONGLONG rounded;
    } cases[] = {
        {0, 0},
        {1, 8 * MB},
        {8 * MB, 8 * MB},
        {15 * MB, 16 * MB},
        {17 * MB, 32 * MB},
        {60 * MB, 64 * MB},
        {65 * MB, 128 * MB},
        {200 * MB, 256 * MB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundVideoMemory(c.bytes), c.rounded) << c.bytes;
}

}
