/*
 * Maps a service index to its service type URN by plain array access, so the array's order has to
 * follow the values of UpnpServiceIndex.
 */
#include "upnp/UpnpServiceTable.h"

namespace {
constexpr std::wstring_view ServiceTypes[UpnpServiceTable::Count] = {
    L"urn:schemas-upnp-org:service:ContentDirectory:1",      L"urn:schemas-upnp-org:service:ConnectionManager:1",
    L"urn:schemas-kelo-com:service:PersonalVideoRecorder:1", L"urn:schemas-upnp-org:service:AVTransport:1",
    L"urn:schemas-upnp-org:service:RenderingControl:1",
};
}

namespace UpnpServiceTable {
std::wstring_view Type(UpnpServiceIndex index)
{
    return ServiceTypes[index];
}
}
