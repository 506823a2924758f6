#include <cstddef>
#include <cstdint>

#include "upnp/soap/SoapRequestFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::ParseSoapRequest({data, size});
    return 0;
}
