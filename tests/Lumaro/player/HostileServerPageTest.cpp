// The default skin's network pages against hostile media servers on the namespace's lo
// (tests/support/HostileMediaServer.py, one a mode): their tracks name a file of this
// computer (a plain path, a "file:" address, a playlist of the server's that names one)
// or this program's own media server, instead of an address on the network. The remote
// opens each server and its track: the player opens nothing, records the item's address
// as refused, the file stays unread and the now-playing page says why nothing plays.
// Loopback is listed, so that only the rule against this program's own servers refuses
// their address.
#include "NetworkPageHelpers.h"
#include "common/ComputerName.h"
#include "common/Settings.h"
#include "support/ChildProcess.h"
#include "support/LastAccess.h"
#include "support/TemporaryFolder.h"
#include "upnp/ServerIdentity.h"

#include <set>

using namespace player_test;

namespace hostile_server_page_test {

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

    // A hostile server in the mode, with this name and these values; its port once it
    // listens, else 0.
    int StartServer(const std::string& mode, const std::string& name, const std::vector<std::string>& values)
    {
        std::vector<std::string> arguments{LUMARO_SOURCE_DIR "/tests/support/HostileMediaServer.py", "--mode", mode,
                                           "--name", name};
        for (const std::string& value : values) {
            arguments.push_back("--set");
            arguments.push_back(value);
        }
        servers.push_back(std::make_unique<ChildProgram>("/usr/bin/python3", arguments));
        const std::string line = servers.back()->Started() ? servers.back()->ReadUntil("\n") : "";
        return line.starts_with("port ") ? std::atoi(line.c_str() + 5) : 0;
    }

    // The network page once it lists every one of these servers beside this computer's.
    void ShowServers(const std::set<std::wstring>& names)
    {
        ASSERT_NO_FATAL_FAILURE(StartInstalledTheme());
        // The player's events reach the pages as the frame hands them on.
        host->Run([&] {
            frame.onEvent = [this](const std::wstring& name) {
                if (engine)
                    engine->Script().FireUpdateEvent(Bstr(name).Get());
            };
        });
        ASSERT_NO_FATAL_FAILURE(GoToNetworkPage());
        std::set<std::wstring> expected = names;
        expected.insert(Utf8ToWide(GetComputerName() + FriendlyNameSuffix));
        std::vector<std::wstring> rows;
        ASSERT_TRUE(TickUntil([&] {
            rows = RowsHere(L"network.page", L"servers");
            return std::set<std::wstring>(rows.begin(), rows.end()) == expected;
        })) << ::testing::PrintToString(rows);
    }

    // Back until the page shows.
    void BackTo(const wchar_t* pageName)
    {
        Remote(vmsgBack);
        ASSERT_TRUE(TickUntil([&] { return CurrentPage() == pageName; })) << WideToUtf8(CurrentPage());
    }

    // Waits for the now-playing page to say why nothing plays, then checks the player's
    // failure record.
    void ExpectRefused(const std::string& address)
    {
        std::wstring title;
        Bstr page;
        ASSERT_TRUE(TickUntil([&] {
            engine->Pages().GetCurrentPage(&page);
            title = page.view() == L"nowplaying.page" ? TextHere(L"title") : L"";
            // This skin folder holds no texts: a page shows a text's id instead.
            return title == L"$network.addressrefused$";
        })) << WideToUtf8(std::wstring(page.view()))
            << ": " << WideToUtf8(title) << " " << ::testing::PrintToString(Events());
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
    // Windows Media, the only kind an ASX playlist's entry may name.
    const std::string track = media.Path() + "/secret.wma";
    const std::string picture = media.Path() + "/secret.png";
    long long lastAccess = 0;
    std::vector<std::unique_ptr<ChildProgram>> servers;
};

} // namespace hostile_server_page_test

using namespace hostile_server_page_test;

TEST_F(HostileServerPageTest, TracksThatNameThisComputerAreRefusedAndTheFileStaysUnread)
{
    const std::string own =
        "http://127.0.0.1:" + std::to_string(Settings::ProcessRecord().upnpBasePort) + "/MediaItems/1.mp3";
    struct Case {
        const char* mode;
        std::wstring server;
        std::wstring track;
        std::vector<std::string> values;
        // The address the player records: the item's own, on the hostile server itself
        // when it is a path there.
        std::string refused;
        bool onServer;
    };
    const std::vector<std::string> files{"picture=" + picture, "file=" + track};
    const Case cases[] = {
        {"plain-paths", L"0 Plain Path", L"Path Track", files, track, false},
        {"file-urls", L"0 File Address", L"Path Track", files, "file://" + track, false},
        {"own-server", L"0 Own Server", L"Own Track", {"own=" + own}, own, false},
        // The playlist is fetched; the address it resolves to is refused under the item's.
        {"playlist-to-path", L"0 Playlist", L"Listed Track", {"file=" + track}, "/list.asx", true},
    };
    std::set<std::wstring> names;
    std::vector<std::string> refused;
    for (const Case& c : cases) {
        const int port = StartServer(c.mode, WideToUtf8(c.server), c.values);
        ASSERT_NE(port, 0) << c.mode;
        names.insert(c.server);
        refused.push_back(c.onServer ? "http://127.0.0.1:" + std::to_string(port) + c.refused : c.refused);
    }
    ASSERT_NO_FATAL_FAILURE(ShowServers(names));
    for (std::size_t at = 0; at < std::size(cases); ++at) {
        SCOPED_TRACE(cases[at].mode);
        ASSERT_NO_FATAL_FAILURE(Open(L"network.page", L"servers", cases[at].server));
        ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", cases[at].track));
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(refused[at]));
        ASSERT_NO_FATAL_FAILURE(BackTo(L"netfolder.page"));
        ASSERT_NO_FATAL_FAILURE(BackTo(L"network.page"));
    }
    EXPECT_EQ(test_support::LastAccess(track), lastAccess);
}
