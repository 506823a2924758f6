/*
 * Serialises an action into a memory stream, copies the bytes into a string and passes them to the
 * control point of the service's root device.
 */
#include "upnp/control/ServiceActionPost.h"

#include "platform/com/HGlobalStream.h"
#include "upnp/control/UpnpControlPoint.h"
#include "upnp/soap/SoapEnvelope.h"

#include <string>

namespace {

HRESULT ReadWhole(IStream* stream, std::string& bytes)
{
    STATSTG statistics{};
    HRESULT hr = stream->Stat(&statistics, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    // Writing moves the stream position, so the read has to start from an explicit seek to the
    // beginning.
    LARGE_INTEGER start{};
    if (FAILED(hr = stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return hr;
    bytes.resize(static_cast<std::size_t>(statistics.cbSize.QuadPart));
    ULONG read = 0;
    if (FAILED(hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)))
        return hr;
    // Read may deliver fewer bytes than Stat announced; the string keeps only those delivered.
    bytes.resize(read);
    return S_OK;
}

} // namespace

HRESULT PostServiceAction(UpnpService* service, UpnpAction& action)
{
    if (!service)
        return E_FAIL;
    ComPtr<IStream> stream;
    // TRUE ties the memory to the stream, so it is freed with the stream's last reference.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf());
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = Soap::WriteRequest(action, stream.Get())))
        return hr;
    std::string body;
    if (FAILED(hr = ReadWhole(stream.Get(), body)))
        return hr;
    UpnpControlPoint* controlPoint = service->device->Root()->controlPoint;
    controlPoint->InvokeAction(service, action.Row().asciiName, std::move(body), &action);
    return S_OK;
}
