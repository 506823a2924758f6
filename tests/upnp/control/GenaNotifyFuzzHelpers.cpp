#include "GenaNotifyFuzzHelpers.h"

#include "EventRecorders.h"
#include "upnp/control/ContentDirectoryProxy.h"

#include <string_view>

namespace fuzz_input {

void FeedGenaNotify(std::span<const std::uint8_t> input)
{
    const std::string_view body(reinterpret_cast<const char*>(input.data()), input.size());
    ComPtr<ContentDirectoryProxy> proxy;
    if (FAILED(ContentDirectoryProxy::CreateInstance(&proxy)))
        return;
    ComPtr<control_test::RecordingEventReceiver> receiver = MakeComObject<control_test::RecordingEventReceiver>();
    proxy->AddEventReceiver(receiver.Get());
    ContentDirectoryEvents::Parse(body, proxy.Get());
    proxy->RemoveEventReceiver(receiver.Get());

    ComPtr<control_test::RecordingServiceSink> recorder = MakeComObject<control_test::RecordingServiceSink>();
    PvrEvents::Parse(body, recorder.Get());
}

} // namespace fuzz_input
