#include <cstddef>
#include <cstdint>

#include "upnp/soap/SoapFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::FeedSoapResponse({data, size});
    return 0;
}
