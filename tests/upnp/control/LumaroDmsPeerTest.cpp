#include "ControlPointHelpers.h"
#include "MiniDlnaHelpers.h"
#include "medialib/store/MediaStore.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/LibraryStore.h"
#include "support/NetworkNamespace.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// The real media server as a peer of the control point, inside a private network
// namespace, with 127.0.0.1 admitted and one shared container of two files.
namespace {

using control_test::RecordingDeviceSink;

using control_test::ConnectionManager;
using control_test::ContentDirectory;
using control_test::HasAction;
constexpr const char* FriendlyNameEnd = ": Lumaro Digital Media Server";

constexpr std::uint16_t ServerPort = 61210;

// The server's folders in a fresh folder (LUMARO_* point there), "Suffixes.xml" in its
// install folder, 127.0.0.1 admitted, and a library with one shared container "Media"
// of one item. The server program runs as a child while the object lives.
class ServerPeer {
public:
    bool Prepare()
    {
        for (const char* leaf : {"data", "config", "install", "run"}) {
            std::filesystem::create_directories(folder_.File(leaf));
            setenv(("LUMARO_" + Upper(leaf) + "_DIR").c_str(), (folder_.File(leaf) + "/").c_str(), 1);
        }
        std::error_code error;
        std::filesystem::copy_file(LUMARO_SOURCE_DIR "/Suffixes.xml", folder_.File("install/Suffixes.xml"), error);
        if (error)
            return false;
        control_test::AllowLoopbackPeers();
        MediaStore* store = test_support::OpenLibrary(Utf8ToWide(folder_.File("data/")));
        const std::wstring didl = L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                                  L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                  L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";
        std::int64_t container = -1;
        std::int64_t item = -1;
        return store != nullptr
            && SUCCEEDED(store->ImportDidl(0,
                                           (didl
                                            + L"<container><dc:title>Media</dc:title><upnp:class>"
                                              L"object.container.storageFolder</upnp:class></container>"
                                              L"</DIDL-Lite>")
                                               .c_str(),
                                           nullptr, &container))
            && SUCCEEDED(store->SetSharingMode(container, TRUE))
            && SUCCEEDED(store->ImportDidl(container,
                                           (didl
                                            + L"<item><dc:title>One</dc:title><upnp:class>object.item.audioItem"
                                              L"</upnp:class></item></DIDL-Lite>")
                                               .c_str(),
                                           nullptr, &item));
    }
    bool Start()
    {
        program_ = std::make_unique<ChildProgram>(LUMARO_DMS_PROGRAM, std::vector<std::string>{});
        return program_->Started() && control_test::WaitUntil([] { return control_test::Accepts(ServerPort); });
    }
    // SIGTERM; the exit code.
    int Stop()
    {
        program_->SendSignal(SIGTERM);
        return program_->Wait(std::chrono::seconds(30));
    }

private:
    static std::string Upper(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        return text;
    }

    test_support::TemporaryFolder folder_{"lumaro-dms-peer"};
    std::unique_ptr<ChildProgram> program_;
};

// The checks, with the server running and the control point created; the step that failed, or ChildOk.
int CheckPeer(web_test::RunningChain& running, RecordingDeviceSink& sink, UpnpControlPoint& controlPoint,
              ServerPeer& server);

int FollowLumaroDms()
{
    ServerPeer server;
    if (!server.Prepare())
        return 3;
    if (!server.Start())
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
              ServerPeer& server)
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
    const control_test::RootBrowse root = control_test::BrowseRoot(running, controlPoint, contentDirectory);
    if (!root.browsed || std::find(root.titles.begin(), root.titles.end(), L"Media") == root.titles.end())
        return 9;

    // Stopped, it withdraws itself by its byebye.
    if (server.Stop() != 0 || !sink.WaitFor(2) || sink.All()[1].added || sink.All()[1].udn != udn)
        return 10;
    return ChildOk;
}

TEST(LumaroDmsPeerTest, FoundReadBrowsedAndLostByItsByebye)
{
    EXPECT_IN_NAMESPACE(RunInNetworkNamespace(FollowLumaroDms));
}

} // namespace
