#include <cstddef>
#include <cstdint>

#include "upnp/webservice/WebServiceFuzzHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input::ParseWebServiceAnswer({data, size});
    return 0;
}
