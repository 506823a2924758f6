/*
 * Turns a wide kernel object name into a POSIX shared-memory name of bounded length, replacing the
 * tail of a long one with a hash. The result depends on the name alone, so separate processes
 * arrive at the same one.
 */
#include "platform/kernel/ObjectName.h"

#include "platform/text/Utf.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::size_t LongestName = 255;
constexpr std::size_t KeptBytes = 200;

// FNV-1a with a final mix, so names that differ only at the end differ in every digit.
std::uint64_t Hash64(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        // Without the cast, a signed char such as 0xC3 would extend to 0xFFFFFFFFFFFFFFC3 and
        // disturb the upper bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
}

std::string Hex16(std::uint64_t value)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = Digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}

std::string PosixObjectName(std::wstring_view kernelName)
{
    std::string name(1, '/');
    name += WideToUtf8(kernelName);
    std::replace(name.begin(), name.end(), '\\', '_');
    if (name.size() <= LongestName)
        return name;
    // name[cut] is the first byte dropped. If a three-byte character fills bytes 199 to 201, byte
    // 200 is a continuation byte, so cut moves to 199 and the whole character goes. The longest
    // result is 200 + 1 + 16 = 217 bytes.
    std::size_t cut = KeptBytes;
    while (cut > 0 && IsContinuationByte(name[cut]))
        --cut;
    return name.substr(0, cut) + "~" + Hex16(Hash64(name));
}
