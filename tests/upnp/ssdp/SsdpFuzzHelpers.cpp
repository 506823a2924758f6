/*
 * Runs one raw input through the M-SEARCH decision and, if it is answered, checks the answer and
 * formats each of its responses.
 */
#include "SsdpFuzzHelpers.h"

#include "upnp/ssdp/SsdpSearch.h"
#include "upnp/ssdp/SsdpTargets.h"

#include <arpa/inet.h>

namespace fuzz_input {

bool FeedSsdpDatagram(std::span<const std::uint8_t> input)
{
    constexpr char Udn[] = "0a1b2c3d-4e5f-00112233445566778899";
    SsdpSearch search;
    // An input that gets no answer counts as a success, since only answers can be malformed. The
    // predicate admits any sender.
    if (!DecideSsdpSearch(
            reinterpret_cast<const char*>(input.data()), input.size(), htonl(INADDR_LOOPBACK),
            [](std::uint32_t) { return true; }, Udn, &search))
        return true;
    if (search.responses.empty() || search.mxSeconds < 0 || search.mxSeconds > 10)
        return false;
    for (const SsdpSearchResponse& response : search.responses) {
        if (response.st.empty()
            || FormatSsdpSearchResponse(htonl(INADDR_LOOPBACK), 61210, Udn, response.usnSuffix, 1800, response.st)
                   .empty())
            return false;
    }
    return true;
}

}
