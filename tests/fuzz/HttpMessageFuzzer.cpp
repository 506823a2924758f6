#include <cstddef>
#include <cstdint>

#include "platform/microstack/HttpFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::FeedHttpMessage({data, size});
    return 0;
}
