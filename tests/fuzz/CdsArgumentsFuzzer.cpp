#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "upnp/services/CdsArgumentsFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An outcome other than success or the services' own failures is a finding too.
    if (!fuzz_input::RunCdsArguments({data, size}))
        std::abort();
    return 0;
}
