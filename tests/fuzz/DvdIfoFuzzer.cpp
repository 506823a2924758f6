#include <cstddef>
#include <cstdint>

#include "medialib/metadata/DvdIfoFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::ReadDvdIfoFiles({data, size});
    return 0;
}
