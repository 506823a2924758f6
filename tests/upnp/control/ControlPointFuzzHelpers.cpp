/*
 * Feeds one fuzz input to a fresh control point and reports whether its device table held up. The
 * table is checked twice: while the chain still exists its entries must name live records, and
 * after the chain is gone both the table and the count of live roots must be empty.
 */
#include "ControlPointFuzzHelpers.h"

#include "upnp/control/UpnpControlPoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace fuzz_input {

namespace {

class IgnoringSink : public IUpnpDeviceSink {
public:
    void OnDeviceChange(UpnpDevice*, bool) override {}
};

// Null records are allowed: an entry may exist without a device.
bool IsConsistent(const UpnpControlPoint& controlPoint)
{
    for (const auto& [key, record] : controlPoint.DeviceTableEntries())
        if (record && !controlPoint.IsLiveRecord(record))
            return false;
    return true;
}

} // namespace

bool FeedControlPoint(std::span<const std::uint8_t> input)
{
    // Without a first byte there is nothing to choose by, and the size minus one below would wrap
    // around.
    if (input.empty())
        return true;
    const std::string_view body(reinterpret_cast<const char*>(input.data() + 1), input.size() - 1);
    IgnoringSink sink;
    // Declared outside the block so that it can still be inspected after the chain is destroyed,
    // and after the sink so that it is destroyed before the sink it points to.
    std::shared_ptr<UpnpControlPoint> controlPoint;
    bool consistent = true;
    {
        // Never run: requests stay queued until the chain goes, which drops them.
        EventChain chain;
        if (FAILED(UpnpControlPoint::CreateWithoutSsdp(chain, &sink, &controlPoint)))
            return false;
        // A first byte of 7 gives 7 % 3 = 1, the device description.
        switch (input[0] % 3) {
        case 0: {
            const DiscoveryFilter filter = MakeDiscoveryFilter(UpnpControlPoint::MediaServerType);
            DiscoveryMessage message;
            if (ReadDiscoveryDatagram(body.data(), body.size(), htonl(INADDR_LOOPBACK), filter, message))
                controlPoint->OnDiscovery(message);
            break;
        }
        case 1: {
            DescriptionSource source;
            source.location = "http://127.0.0.1:1/description.xml";
            source.localAddress = htonl(INADDR_LOOPBACK);
            source.remoteAddress = htonl(INADDR_LOOPBACK);
            source.maxAge = 1800;
            controlPoint->ProcessDescription(body, source);
            break;
        }
        default: {
            UpnpDevice device;
            UpnpService service;
            // A failed parse sets a mark on the device behind the service, so the service needs
            // one.
            service.device = &device;
            ParseScpd(body, service);
            break;
        }
        }
        consistent = IsConsistent(*controlPoint);
    }
    return consistent && controlPoint->DeviceTableEntries().empty() && controlPoint->LiveRootCount() == 0;
}

} // namespace fuzz_input
