#pragma once
// The seeds and kept findings of a fuzz target, for the tests that replay them: every
// file in tests/fixtures/fuzz/<target>/ and tests/fixtures/fuzz-regressions/<target>/.
// Header-only, so that tests of any layer can use it without linking.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

inline std::vector<std::filesystem::path> FuzzInputsOf(const std::string& target)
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

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace test_support
