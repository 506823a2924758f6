#pragma once
// The inputs that a fuzz target's replay test runs again: its seeds under
// fixtures/fuzz/<target>/ and its kept findings under fixtures/fuzz-regressions/<target>/.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

inline std::vector<std::uint8_t> FuzzInputBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
