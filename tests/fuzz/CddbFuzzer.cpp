#include <cstddef>
#include <cstdint>

#include "Lumaro/player/cd/CddbFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::ParseCddbAnswers({data, size});
    return 0;
}
