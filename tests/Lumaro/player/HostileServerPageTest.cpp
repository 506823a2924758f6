// The default skin's network pages against a hostile media server on the namespace's lo
// (tests/support/HostileMediaServer.py): its items name a file of this computer, or this
// program's own media server, instead of an address on the network. The remote opens the
// server and such a track: the player opens nothing, records the refused address, the
// file stays unread and the now-playing page says why nothing plays. Loopback is listed,
// so that only the rule against this program's own servers refuses their address.
#include "NetworkPageHelpers.h"
#include "common/ComputerName.h"
#include "common/Settings.h"
#include "support/ChildProcess.h"
#include "support/LastAccess.h"
#include "support/TemporaryFolder.h"
#include "upnp/ServerIdentity.h"

using namespace player_test;

namespace hostile_server_page_test {

constexpr char kHostileServer[] = "0 Hostile Server";

class HostileServerPageTest : public NetworkPagesTest {
protected:
    void SetUp() override
    {
        NetworkPagesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(test_support::RunFfmpeg("-y -f lavfi -i sine=frequency=440:duration=1 " + track));
        ASSERT_TRUE(test_support::RunFfmpeg("-y -f lavfi -i color=c=magenta:s=16x16 -frames:v 1 " + picture));
        lastAccess = test_support::SetAccessBeforeChange(track);
        ASSERT_NE(lastAccess, -1);
    }

    // The hostile server in the mode, with these values; true once it listens.
    bool StartServer(const std::string& mode, const std::vector<std::string>& values)
    {
        std::vector<std::string> arguments{LUMARO_SOURCE_DIR "/tests/support/HostileMediaServer.py", "--mode", mode,
                                           "--name", kHostileServer};
        for (const std::string& value : values) {
            arguments.push_back("--set");
            arguments.push_back(value);
        }
        server = std::make_unique<ChildProgram>("/usr/bin/python3", arguments);
        return server->Started() && server->ReadUntil("\n").starts_with("port ");
    }

    // Opens the hostile server's entry on the network page and then its item.
    void OpenServerItem(const wchar_t* title)
    {
        ASSERT_NO_FATAL_FAILURE(StartInstalledTheme());
        // The player's events reach the pages as the frame hands them on.
        host->Run([&] {
            frame.onEvent = [this](const std::wstring& name) {
                if (engine)
                    engine->FireUpdateEvent(Bstr(name).Get());
            };
        });
        const std::wstring own = Utf8ToWide(GetComputerName() + FriendlyNameSuffix);
        ASSERT_NO_FATAL_FAILURE(OpenNetworkPage({own, Utf8ToWide(kHostileServer)}));
        ASSERT_NO_FATAL_FAILURE(Open(L"network.page", L"servers", Utf8ToWide(kHostileServer)));
        ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", title));
    }

    // Waits for the now-playing page to say why nothing plays, then checks the player's
    // failure record.
    void ExpectRefused(const std::string& address)
    {
        std::wstring title;
        Bstr page;
        ASSERT_TRUE(TickUntil([&] {
            engine->GetCurrentPage(&page);
            title = page.view() == L"nowplaying.page" ? TextHere(L"title") : L"";
            // This skin folder holds no texts: a page shows a text's id instead.
            return title == L"$network.addressrefused$";
        })) << WideToUtf8(std::wstring(page.view())) << ": " << WideToUtf8(title) << " "
            << ::testing::PrintToString(Events());
        LONG type = -1;
        Bstr url;
        host->Run([&] {
            player->GetFailureType(&type);
            player->GetFailureUrl(&url);
        });
        EXPECT_EQ(type, 1);
        EXPECT_EQ(WideToUtf8(std::wstring(url.view())), address);
        EXPECT_EQ(AudioBytes(), 0u);
    }

    test_support::TemporaryFolder media{"lumaro-hostile"};
    const std::string track = media.Path() + "/secret.mp3";
    const std::string picture = media.Path() + "/secret.png";
    long long lastAccess = 0;
    std::unique_ptr<ChildProgram> server;
};

} // namespace hostile_server_page_test

using namespace hostile_server_page_test;

TEST_F(HostileServerPageTest, ATrackThatNamesALocalFileIsRefusedAndTheFileStaysUnread)
{
    ASSERT_TRUE(StartServer("plain-paths", {"picture=" + picture, "file=" + track}));
    ASSERT_NO_FATAL_FAILURE(OpenServerItem(L"Path Track"));
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(track));
    EXPECT_EQ(test_support::LastAccess(track), lastAccess);
}

TEST_F(HostileServerPageTest, ATrackOnThisProgramsOwnServerIsRefused)
{
    const std::string own =
        "http://127.0.0.1:" + std::to_string(Settings::ProcessRecord().upnpBasePort) + "/MediaItems/1.mp3";
    ASSERT_TRUE(StartServer("own-server", {"own=" + own}));
    ASSERT_NO_FATAL_FAILURE(OpenServerItem(L"Own Track"));
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(own));
}
