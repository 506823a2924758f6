// The default skin's network pages as the program folder holds them, on the page engine
// beside the real player and the application object: MiniDLNA on the namespace's lo is a
// second media server whose name sorts before this computer's. Home's network entry lists
// this computer's library first and MiniDLNA after it; the remote opens MiniDLNA's music
// folder by folder and plays its track.
#include "NetworkPageHelpers.h"
#include "common/ComputerName.h"
#include "upnp/ServerIdentity.h"
#include "upnp/control/MiniDlnaHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace player_test;

namespace network_page_test {

constexpr char kServerName[] = "0 Far Server";
constexpr wchar_t kTrack[] = L"Far Tone";

class NetworkPageTest : public NetworkPagesTest {
protected:
    void SetUp() override
    {
        NetworkPagesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (access(control_test::MiniDlna, X_OK) != 0)
            GTEST_SKIP() << "minidlnad is not installed (make setup installs minidlna)";
        ASSERT_TRUE(control_test::MakePeerFolder(peerFolder, kServerName, {WideToUtf8(kTrack)}));
        peer = std::make_unique<control_test::MiniDlnaPeer>(peerFolder);
        ASSERT_TRUE(peer->Start());
    }

    void TearDown() override
    {
        NetworkPagesTest::TearDown();
        if (peer)
            peer->Stop(SIGTERM);
    }

    test_support::TemporaryFolder peerFolder{"lumaro-minidlna"};
    std::unique_ptr<control_test::MiniDlnaPeer> peer;
};

} // namespace network_page_test

using namespace network_page_test;

TEST_F(NetworkPageTest, TheOwnLibraryComesFirstAndAnotherServersTrackPlays)
{
    ASSERT_NO_FATAL_FAILURE(StartInstalledTheme());
    const std::wstring own = Utf8ToWide(GetComputerName() + FriendlyNameSuffix);
    ASSERT_NO_FATAL_FAILURE(OpenNetworkPage({own, Utf8ToWide(kServerName)}));

    ASSERT_NO_FATAL_FAILURE(Open(L"network.page", L"servers", Utf8ToWide(kServerName)));
    ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", L"Music"));
    ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", L"All Music"));
    ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", kTrack));
    Bstr current;
    EXPECT_TRUE(TickUntil([&] {
        engine->Pages().GetCurrentPage(&current);
        return current.view() == L"nowplaying.page";
    })) << WideToUtf8(std::wstring(current.view()));
    EXPECT_TRUE(host->RunUntil([&] { return AudioBytes() > 0; })) << ::testing::PrintToString(Events());
}
