/*
 * Shortens the kernel's host name to a name of at most 15 bytes.
 */
#include "common/ComputerName.h"

#include <climits>

#include <unistd.h>

namespace {

constexpr std::size_t MaxComputerNameBytes = 15;

bool IsContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}

std::string ComputerNameFromHostName(std::string_view hostName)
{
    std::string_view name = hostName.substr(0, hostName.find('.'));
    if (name.size() > MaxComputerNameBytes) {
        // Steps back while the first byte dropped continues a character: after 14 letters, a
        // two-byte character fills bytes 14 and 15, so the cut moves from 15 to 14.
        std::size_t cut = MaxComputerNameBytes;
        while (cut > 0 && IsContinuationByte(name[cut]))
            --cut;
        name = name.substr(0, cut);
    }
    return std::string(name);
}

std::string GetComputerName()
{
    // The zeroed spare byte ends the name even when gethostname fills the rest.
    char hostName[HOST_NAME_MAX + 1] = {};
    if (gethostname(hostName, sizeof hostName - 1) != 0)
        return {};
    return ComputerNameFromHostName(hostName);
}
