/*
 * Runs the same bytes through both event decoders in one call, with new objects each time, so that
 * the receivers carry nothing from one input to the next.
 */
#include "GenaNotifyFuzzHelpers.h"

#include "upnp/control/ContentDirectoryProxy.h"
#include "upnp/gena/EventRecorders.h"

#include <string_view>

namespace fuzz_input {

void FeedGenaNotify(std::span<const std::uint8_t> input)
{
    const std::string_view body(reinterpret_cast<const char*>(input.data()), input.size());
    ComPtr<ContentDirectoryProxy> proxy;
    // Without a proxy the whole input is given up, the recorder-service decoding included.
    if (FAILED(ContentDirectoryProxy::CreateInstance(&proxy)))
        return;
    ComPtr<gena_test::RecordingEventReceiver> receiver = MakeComObject<gena_test::RecordingEventReceiver>();
    proxy->AddEventReceiver(receiver.Get());
    ContentDirectoryEvents::Parse(body, proxy.Get());
    proxy->RemoveEventReceiver(receiver.Get());

    ComPtr<gena_test::RecordingServiceSink> recorder = MakeComObject<gena_test::RecordingServiceSink>();
    PvrEvents::Parse(body, recorder.Get());
}

} // namespace fuzz_input
