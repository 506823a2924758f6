#include <cstddef>
#include <cstdint>

#include "platform/shell/ImageLibraryFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::FeedImageLibrary({data, size});
    return 0;
}
