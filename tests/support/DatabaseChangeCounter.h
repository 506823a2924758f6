#pragma once
// The change counter in an SQLite file's header: with a rollback journal it goes up by
// one at every commit that changed the file, so it counts a writer's transactions.
// Header-only; nothing here asserts.
#include <cstdint>
#include <fstream>
#include <string>

namespace test_support {

// The counter (big-endian at offset 24), or -1 when the file has no header.
inline std::int64_t DatabaseChangeCounter(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char bytes[4] = {};
    if (!file.seekg(24) || !file.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return -1;
    return static_cast<std::int64_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

} // namespace test_support
