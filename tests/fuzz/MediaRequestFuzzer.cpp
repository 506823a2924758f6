#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "upnp/streaming/MediaRequestFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A decision out of its bounds is a finding.
    if (!fuzz_input::DecideMediaRequestOf({data, size}))
        std::abort();
    return 0;
}
