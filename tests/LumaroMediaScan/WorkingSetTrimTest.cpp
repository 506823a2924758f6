// The idle scanner's working-set trim: a read-only file mapping leaves the resident set
// and reads the file's bytes again; a mapping the process wrote, read-only now as a
// library's relocated tables are, and a writable one keep what was written.
#include <gtest/gtest.h>

#include "LumaroMediaScan/WorkingSetTrim.h"
#include "support/TemporaryFolder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMappingSize = 16 * 4096;

// The kilobytes of the mapping at the address resident in the process, or -1.
long ResidentKilobytes(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    bool inMapping = false;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 && line.find(':') > line.find(' ')) {
            inMapping = start == wanted;
            continue;
        }
        if (inMapping && line.starts_with("Rss:"))
            return std::stol(line.substr(4));
    }
    return -1;
}

// A private mapping of the whole file, every page touched.
std::uint8_t* MapAndTouch(int file, int protection)
{
    void* mapping = mmap(nullptr, kMappingSize, protection, MAP_PRIVATE, file, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    auto* bytes = static_cast<std::uint8_t*>(mapping);
    volatile std::uint8_t sum = 0;
    for (std::size_t at = 0; at < kMappingSize; at += 4096)
        sum = sum + bytes[at];
    return bytes;
}

TEST(WorkingSetTrimTest, CleanFilePagesLeaveAndWrittenPagesStay)
{
    const test_support::TemporaryFolder folder("lumaro-working-set");
    std::vector<std::uint8_t> pattern(kMappingSize);
    for (std::size_t at = 0; at < pattern.size(); ++at)
        pattern[at] = static_cast<std::uint8_t>(at * 7);
    const std::string path = folder.File("mapped.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pattern.data()), pattern.size());
    const int file = open(path.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);

    std::uint8_t* clean = MapAndTouch(file, PROT_READ);
    std::uint8_t* relocated = MapAndTouch(file, PROT_READ | PROT_WRITE);
    std::uint8_t* writable = MapAndTouch(file, PROT_READ | PROT_WRITE);
    ASSERT_NE(clean, nullptr);
    ASSERT_NE(relocated, nullptr);
    ASSERT_NE(writable, nullptr);
    std::memset(relocated, 0x5a, kMappingSize);
    ASSERT_EQ(mprotect(relocated, kMappingSize, PROT_READ), 0);
    std::memset(writable, 0xa5, kMappingSize);
    ASSERT_GT(ResidentKilobytes(clean), 0);

    EXPECT_GE(TrimFileWorkingSet(), kMappingSize / 1024);

    EXPECT_EQ(ResidentKilobytes(clean), 0);
    EXPECT_EQ(std::memcmp(clean, pattern.data(), kMappingSize), 0);
    EXPECT_EQ(ResidentKilobytes(relocated), static_cast<long>(kMappingSize / 1024));
    EXPECT_EQ(ResidentKilobytes(writable), static_cast<long>(kMappingSize / 1024));
    for (std::size_t at = 0; at < kMappingSize; ++at) {
        ASSERT_EQ(relocated[at], 0x5a) << at;
        ASSERT_EQ(writable[at], 0xa5) << at;
    }
    munmap(clean, kMappingSize);
    munmap(relocated, kMappingSize);
    munmap(writable, kMappingSize);
    close(file);
}

} // namespace
