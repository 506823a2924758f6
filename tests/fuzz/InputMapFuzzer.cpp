#include <cstddef>
#include <cstdint>

#include "Lumaro/shell/InputMapFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::ReadInputMaps({data, size});
    return 0;
}
