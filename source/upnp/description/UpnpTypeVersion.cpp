/*
 * Reads the number after the last colon of a type; SplitTypeVersion finds the colon and leaves the
 * digits to ReadTypeVersion.
 */
#include "upnp/description/UpnpTypeVersion.h"

#include <cctype>

unsigned long ReadTypeVersion(std::string_view text)
{
    constexpr unsigned long Largest = 1000000000;
    unsigned long version = 0;
    for (std::size_t at = 0; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        version = version * 10 + static_cast<unsigned>(text[at] - '0');
        // Tested after each digit, so a long number stops at its tenth significant digit.
        if (version >= Largest)
            return Largest;
    }
    return version;
}

// The prefix is a view into type's own characters. Both outputs stay untouched on false.
bool SplitTypeVersion(std::string_view type, std::string_view& prefix, unsigned long& version)
{
    const std::size_t colon = type.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    prefix = type.substr(0, colon + 1);
    version = ReadTypeVersion(type.substr(colon + 1));
    return true;
}
