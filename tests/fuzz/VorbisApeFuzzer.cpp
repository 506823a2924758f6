#include <cstddef>
#include <cstdint>

#include "medialib/metadata/FuzzInputHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::ReadVorbisApe({data, size});
    return 0;
}
