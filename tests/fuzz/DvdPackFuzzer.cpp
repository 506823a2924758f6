#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/dshow/dvd/DvdPackFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!fuzz_input::SplitDvdPack({data, size}))
        std::abort();
    return 0;
}
