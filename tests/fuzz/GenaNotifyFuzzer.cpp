#include <cstddef>
#include <cstdint>

#include "upnp/control/GenaNotifyFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::FeedGenaNotify({data, size});
    return 0;
}
