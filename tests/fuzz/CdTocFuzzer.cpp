#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/devices/cd/CdTocFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!fuzz_input::CheckCdToc({data, size}))
        std::abort();
    return 0;
}
