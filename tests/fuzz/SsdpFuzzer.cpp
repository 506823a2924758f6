#include <cstddef>
#include <cstdint>

#include "upnp/ssdp/SsdpFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::FeedSsdpDatagram({data, size});
    return 0;
}
