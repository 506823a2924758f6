#include "ControlPointHelpers.h"
#include "DmsTestHelpers.h"
#include "ServedLibraryHelpers.h"
#include "support/NetworkNamespace.h"
#include "upnp/soap/CdsResultAction.h"
#include "upnp/soap/SoapEnvelope.h"
#include "upnp/soap/SoapTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The real media server as a peer of the control point, inside a private network
// namespace, with 127.0.0.1 admitted and one shared container of two files.
namespace {

using control_test::RecordingDeviceSink;

constexpr const char* ContentDirectory = "urn:schemas-upnp-org:service:ContentDirectory:1";
constexpr const char* ConnectionManager = "urn:schemas-upnp-org:service:ConnectionManager:1";
constexpr const char* FriendlyNameEnd = ": Lumaro Digital Media Server";

bool HasAction(const UpnpService* service, const char* name)
{
    return service != nullptr
        && std::any_of(service->actions.begin(), service->actions.end(),
                       [name](const ScpdAction& action) { return action.name == name; });
}

// The checks, with the server running and the control point created; the step that failed, or ChildOk.
int CheckPeer(web_test::RunningChain& running, RecordingDeviceSink& sink, UpnpControlPoint& controlPoint,
              dms_test::DmsProgram& server);

int FollowLumaroDms()
{
    dms_test::DmsFolders folders;
    if (!dms_test::InstallSuffixes(LUMARO_SOURCE_DIR "/Suffixes.xml"))
        return 3;
    const dms_test::ServedLibrary library(folders, {{"one.mp3", "one"}, {"two.mp3", "two"}});
    if (!library.Ok())
        return 4;
    dms_test::DmsProgram server(folders);
    if (!server.Started() || !server.WaitForLog("Service started"))
        return 5;
    web_test::RunningChain running;
    RecordingDeviceSink sink;
    std::shared_ptr<UpnpControlPoint> controlPoint;
    if (FAILED(UpnpControlPoint::Create(running.chain, &sink, &controlPoint)))
        return 6;
    // Shut down on the chain whatever the outcome, so that the records go before the chain does.
    const int result = CheckPeer(running, sink, *controlPoint, server);
    running.OnChain([&] { controlPoint->Shutdown(); });
    return result;
}

int CheckPeer(web_test::RunningChain& running, RecordingDeviceSink& sink, UpnpControlPoint& controlPoint,
              dms_test::DmsProgram& server)
{
    // Found, with its services read.
    if (!sink.WaitFor(1) || !sink.All()[0].added || !sink.All()[0].friendlyName.ends_with(FriendlyNameEnd))
        return 7;
    const std::string udn = sink.All()[0].udn;
    std::string modelName;
    UpnpService* contentDirectory = nullptr;
    bool listsActions = false;
    running.OnChain([&] {
        for (const auto& [key, device] : controlPoint.DeviceTableEntries()) {
            if (key != udn || !device)
                continue;
            modelName = device->modelName;
            contentDirectory = device->FindService(ContentDirectory);
            listsActions = HasAction(contentDirectory, "Browse")
                && HasAction(device->FindService(ConnectionManager), "GetProtocolInfo");
        }
    });
    if (modelName != "Lumaro DMS" || !listsActions)
        return 8;

    // A Browse of the root through the control point returns the server's containers.
    ComPtr<RecordingSink> recorder = MakeComObject<RecordingSink>();
    auto* browse = new CdsBrowseAction(nullptr, uaiBrowse, usiContentDirectory, nullptr);
    browse->AddHolder();
    browse->objectId = L"0";
    browse->browseFlag = ubfBrowseDirectChildren;
    ComPtr<IStream> request;
    if (FAILED(browse->SetSink(nullptr, recorder->Identity()))
        || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, request.GetAddressOf()))
        || FAILED(Soap::WriteRequest(*browse, request.Get())))
        return 9;
    const std::string body = test_support::ReadWholeStream(request.Get());
    running.OnChain([&] { controlPoint.InvokeAction(contentDirectory, "Browse", body, browse); });
    const bool answered = recorder->WaitForOutcome();
    const std::vector<std::wstring> calls = recorder->Calls();
    const std::vector<std::wstring> titles = recorder->Titles();
    control_test::WaitUntil([&] { return browse->Holders() == 1; });
    browse->ReleaseHolder();
    if (!answered || calls.empty() || calls.back().rfind(L"browse ", 0) != 0
        || std::find(titles.begin(), titles.end(), L"Media") == titles.end())
        return 10;

    // Stopped, it withdraws itself by its byebye.
    if (server.Stop() != 0 || !sink.WaitFor(2) || sink.All()[1].added || sink.All()[1].udn != udn)
        return 11;
    return ChildOk;
}

TEST(LumaroDmsPeerTest, FoundReadBrowsedAndLostByItsByebye)
{
    EXPECT_IN_NAMESPACE(RunInNetworkNamespace(FollowLumaroDms));
}

} // namespace
