#include <cstddef>
#include <cstdint>

#include "upnp/control/ControlPointFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::FeedControlPoint({data, size});
    return 0;
}
