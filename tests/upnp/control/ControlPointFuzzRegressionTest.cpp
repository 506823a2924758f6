#include "ControlPointFuzzHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Every seed and kept finding of fuzz_control_point runs again: no fault, no leak, and
// the device table stays consistent.
TEST(FuzzRegression, ControlPoint)
{
    std::vector<std::filesystem::path> inputs;
    for (const char* kind : {"fuzz", "fuzz-regressions"}) {
        std::error_code error;
        const auto folder = std::filesystem::path(LUMARO_FIXTURE_DIR) / kind / "control_point";
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        }
    }
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(fuzz_input::FeedControlPoint(bytes)) << input;
    }
}

} // namespace
