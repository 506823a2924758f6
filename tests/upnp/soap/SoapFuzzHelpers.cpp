#include "upnp/soap/SoapFuzzHelpers.h"

#include "upnp/soap/RecordingSinkHelpers.h"
#include "upnp/soap/UpnpAction.h"
#include "upnp/soap/UpnpActionFactory.h"

#include <algorithm>
#include <thread>

namespace fuzz_input {

bool FeedSoapResponse(std::span<const std::uint8_t> input)
{
    std::uint32_t state = input.empty() ? 1 : input[0] + 1u;
    std::span<const std::uint8_t> body = input.empty() ? input : input.subspan(1);
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    UpnpAction* action = nullptr;
    if (FAILED(UpnpActionFactory::Browse(&action, nullptr, uaiBrowse, usiContentDirectory)))
        return false;
    action->AddHolder();
    action->SetSink(nullptr, sink->Identity());
    std::size_t offset = 0;
    bool fed = true;
    do {
        state = state * 1103515245u + 12345u;
        std::size_t size = std::min<std::size_t>((state >> 16) % 1400 + 1, body.size() - offset);
        bool end = offset + size == body.size();
        fed = SUCCEEDED(action->OnResponseData(body.data() + offset, size, end));
        offset += size;
    } while (fed && offset < body.size());
    bool outcome = fed && sink->WaitForOutcome();
    action->ReleaseHolder();
    // The action holds the sink until the parse job has destroyed it; then only our
    // reference is left, and a second outcome can no longer come.
    while (outcome && sink->AddRef() > 2) {
        sink->Release();
        std::this_thread::yield();
    }
    if (outcome)
        sink->Release();
    return outcome && sink->Outcomes() == 1;
}

} // namespace fuzz_input
