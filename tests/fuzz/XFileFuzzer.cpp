#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/d3d/XFileFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!fuzz_input::ReadXFile({data, size}))
        std::abort();
    return 0;
}
