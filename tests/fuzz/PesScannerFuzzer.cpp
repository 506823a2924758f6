#include <cstddef>
#include <cstdint>

#include "Lumaro/graph/xcard/XcardFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::ScanProgramStream({data, size});
    return 0;
}
