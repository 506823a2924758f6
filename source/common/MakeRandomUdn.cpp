#include "common/MakeRandomUdn.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include <sys/random.h>

namespace {

void FillRandom(void* buffer, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Without the kernel's generator there is no safe identity to make.
            std::abort();
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
}

}

std::wstring MakeRandomUdn()
{
    std::array<std::uint16_t, 8> numbers{};
    FillRandom(numbers.data(), sizeof(numbers));
    wchar_t text[40] = {};
    std::swprintf(text, std::size(text), L"%04x%04x-%04x-%04x%04x%04x%04x%04x", numbers[0], numbers[1], numbers[2],
                  numbers[3], numbers[4], numbers[5], numbers[6], numbers[7]);
    return text;
}
