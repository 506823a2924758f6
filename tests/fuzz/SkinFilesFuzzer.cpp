#include <cstddef>
#include <cstdint>

#include "Lumaro/ui/styles/SkinFileFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::ReadSkinFile({data, size});
    return 0;
}
