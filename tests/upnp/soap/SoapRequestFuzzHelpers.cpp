/*
 * Makes one action from the input's first byte and parses the remaining bytes into it; the result
 * reports a failed factory, while a parse refusal still counts as true.
 */
#include "SoapRequestFuzzHelpers.h"

#include "upnp/soap/SoapRequestParser.h"
#include "upnp/soap/UpnpAction.h"

#include <string_view>

namespace fuzz_input {

bool ParseSoapRequest(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return true;
    // With 20 rows, byte 18 gives id 19 and byte 19 wraps round to 1, so row 0 is not picked.
    const auto id = static_cast<UpnpActionId>(1 + input[0] % (UpnpActionTable::Count - 1));
    const UpnpActionRow& row = UpnpActionTable::Row(id);
    UpnpAction* action = nullptr;
    if (FAILED(row.factory(&action, nullptr, id, static_cast<UpnpServiceIndex>(row.service))))
        return false;
    action->AddHolder();
    const std::string_view body(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
    SoapRequestParser::Parse(body, *action, row.in);
    action->ReleaseHolder();
    return true;
}

} // namespace fuzz_input
