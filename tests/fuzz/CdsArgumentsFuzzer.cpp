#include <cstddef>
#include <cstdint>

#include "upnp/services/CdsArgumentsFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::RunCdsArguments({data, size});
    return 0;
}
