// The default skin's network pages as the program folder holds them, on the page engine
// beside the real player and the application object: MiniDLNA on the namespace's lo is a
// second media server whose name sorts before this computer's. Home's network entry lists
// this computer's library first and MiniDLNA after it; the remote opens MiniDLNA's music
// folder by folder and plays its track.
#include "DrawnPageHelpers.h"
#include "common/ComputerName.h"
#include "idl/LumaroUIControls.h"
#include "idl/Vmsg.h"
#include "platform/text/Utf.h"
#include "upnp/ServerIdentity.h"
#include "upnp/control/MiniDlnaHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

using namespace player_test;

namespace network_page_test {

constexpr char kServerName[] = "0 Far Server";
constexpr wchar_t kTrack[] = L"Far Tone";

class NetworkPageTest : public DrawnPageTest {
protected:
    void SetUp() override
    {
        DrawnPageTest::SetUp();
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
        DrawnPageTest::TearDown();
        if (peer)
            peer->Stop(SIGTERM);
    }

    // The program's default theme in the skin folder, its home page the engine's first.
    void StartInstalledTheme()
    {
        const std::filesystem::path theme = std::filesystem::path(scratch.File("skin/themes/default"));
        std::filesystem::create_directories(theme.parent_path());
        std::filesystem::copy(LUMARO_SOURCE_DIR "/themes/default", theme, std::filesystem::copy_options::recursive);
        std::ifstream home(theme / "main.page");
        std::stringstream text;
        text << home.rdbuf();
        StartDrawnPages(text.str());
    }

    // Ticks the engine until the condition, asked on the UI thread, holds.
    bool TickUntil(const std::function<bool()>& condition)
    {
        return host->RunUntil(
            [&] {
                LONG code = 0;
                engine->Tick(Device().device.Get(), 66, &code);
                return condition();
            },
            std::chrono::seconds(40));
    }

    // The rows of the list `id` while the page shows; none on another page.
    std::vector<std::wstring> RowsHere(const wchar_t* pageName, const wchar_t* id)
    {
        Bstr current;
        engine->GetCurrentPage(&current);
        Page* page = engine->CurrentIndex() >= 0 ? engine->StackEntry(engine->CurrentIndex())->page : nullptr;
        ComPtr<ILumaroControl> control;
        ComPtr<ILumaroList> list;
        if (current.view() != pageName || !page || FAILED(page->GetControl(id, &control)) || FAILED(control.As(&list)))
            return {};
        LONG count = 0;
        list->GetCount(&count);
        std::vector<std::wstring> rows;
        for (LONG row = 0; row < count; ++row) {
            Bstr text;
            list->GetItemText(row, &text);
            rows.emplace_back(text.view());
        }
        return rows;
    }

    // The current page's list `id`.
    ComPtr<ILumaroList> ListHere(const wchar_t* id)
    {
        Page* page = engine->StackEntry(engine->CurrentIndex())->page;
        ComPtr<ILumaroControl> control;
        ComPtr<ILumaroList> list;
        if (SUCCEEDED(page->GetControl(id, &control)))
            control.As(&list);
        return list;
    }

    // Waits for the page's list to hold the row and take the focus, puts the focus on the
    // row and selects it with the remote.
    void Open(const wchar_t* pageName, const wchar_t* id, const std::wstring& entry)
    {
        std::vector<std::wstring> rows;
        ASSERT_TRUE(TickUntil([&] {
            rows = RowsHere(pageName, id);
            return std::find(rows.begin(), rows.end(), entry) != rows.end();
        })) << WideToUtf8(pageName)
            << " lacks " << WideToUtf8(entry) << ": " << ::testing::PrintToString(rows);
        // The list takes the focus with its first rows, a tick after they came.
        ASSERT_TRUE(TickUntil([&] {
            Bstr focus;
            engine->StackEntry(engine->CurrentIndex())->page->GetFocus(&focus);
            return focus.view() == id;
        })) << WideToUtf8(pageName)
            << ": the list " << WideToUtf8(id) << " took no focus";
        const LONG target = static_cast<LONG>(std::find(rows.begin(), rows.end(), entry) - rows.begin());
        host->Run([&] { ASSERT_EQ(S_OK, ListHere(id)->SetSelectState(0, target)); });
        Remote(vmsgSelect);
    }

    test_support::TemporaryFolder peerFolder{"lumaro-minidlna"};
    std::unique_ptr<control_test::MiniDlnaPeer> peer;
};

} // namespace network_page_test

using namespace network_page_test;

TEST_F(NetworkPageTest, TheOwnLibraryComesFirstAndAnotherServersTrackPlays)
{
    ASSERT_NO_FATAL_FAILURE(StartInstalledTheme());
    ASSERT_TRUE(TickUntil([&] {
        Bstr current;
        engine->GetCurrentPage(&current);
        return current.view() == L"main.page";
    }));
    for (int entry = 0; entry < 4; ++entry)
        Remote(vmsgDown);
    Remote(vmsgSelect);

    const std::wstring own = Utf8ToWide(GetComputerName() + FriendlyNameSuffix);
    const std::vector<std::wstring> servers{own, Utf8ToWide(kServerName)};
    std::vector<std::wstring> rows;
    ASSERT_TRUE(TickUntil([&] {
        rows = RowsHere(L"network.page", L"servers");
        return rows == servers;
    })) << ::testing::PrintToString(rows);

    ASSERT_NO_FATAL_FAILURE(Open(L"network.page", L"servers", Utf8ToWide(kServerName)));
    ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", L"Music"));
    ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", L"All Music"));
    ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", kTrack));
    Bstr current;
    EXPECT_TRUE(TickUntil([&] {
        engine->GetCurrentPage(&current);
        return current.view() == L"nowplaying.page";
    })) << WideToUtf8(std::wstring(current.view()));
    EXPECT_TRUE(host->RunUntil([&] { return AudioBytes() > 0; })) << ::testing::PrintToString(Events());
}
