#pragma once
// The default skin's network pages as the program folder holds them, on the page engine
// beside the real player and the application object, driven with the remote: what the
// network suites share.
#include "DrawnPageHelpers.h"
#include "idl/LumaroUIControls.h"
#include "idl/Vmsg.h"
#include "platform/text/Utf.h"
#include "upnp/control/ControlPointHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace player_test {

class NetworkPagesTest : public DrawnPageTest {
protected:
    // The other servers of these suites serve on this computer's loopback, which their
    // items may name only once it is listed.
    void SetUp() override
    {
        DrawnPageTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            control_test::AllowLoopbackPeers();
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
        engine->Pages().GetCurrentPage(&current);
        Page* page = engine->Pages().CurrentIndex() >= 0
            ? engine->Pages().StackEntry(engine->Pages().CurrentIndex())->page
            : nullptr;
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
        Page* page = engine->Pages().StackEntry(engine->Pages().CurrentIndex())->page;
        ComPtr<ILumaroControl> control;
        ComPtr<ILumaroList> list;
        if (SUCCEEDED(page->GetControl(id, &control)))
            control.As(&list);
        return list;
    }

    // Waits for the page's list to hold the row and take the focus, puts the focus on the
    // row and chooses it with the remote's Select.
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
            engine->Pages().StackEntry(engine->Pages().CurrentIndex())->page->GetFocus(&focus);
            return focus.view() == id;
        })) << WideToUtf8(pageName)
            << ": the list " << WideToUtf8(id) << " took no focus";
        // Rows may come until the choice (a server found later sorts before another): the
        // row is found, selected and chosen in one turn of the interface thread.
        host->Run([&] {
            const std::vector<std::wstring> now = RowsHere(pageName, id);
            const auto found = std::find(now.begin(), now.end(), entry);
            ASSERT_NE(found, now.end());
            ASSERT_EQ(S_OK, ListHere(id)->SetSelectState(0, static_cast<LONG>(found - now.begin())));
            LONG handled = 0;
            LONG code = 0;
            engine->Input().OnCommand(vmsgSelect, &handled, &code);
        });
    }

    // The text of the text control `id` of the current page; "" without one.
    std::wstring TextHere(const wchar_t* id)
    {
        Page* page = engine->Pages().StackEntry(engine->Pages().CurrentIndex())->page;
        ComPtr<ILumaroControl> control;
        ComPtr<ILumaroText> text;
        Bstr value;
        if (page && SUCCEEDED(page->GetControl(id, &control)) && SUCCEEDED(control.As(&text)))
            text->GetText(&value);
        return std::wstring(value.view());
    }

    // From the home page, its network entry: the network page opens.
    void GoToNetworkPage()
    {
        ASSERT_TRUE(TickUntil([&] {
            Bstr current;
            engine->Pages().GetCurrentPage(&current);
            return current.view() == L"main.page";
        }));
        for (int entry = 0; entry < 4; ++entry)
            Remote(vmsgDown);
        Remote(vmsgSelect);
    }

    // From the main page to the network page, once it lists these servers.
    void OpenNetworkPage(const std::vector<std::wstring>& servers)
    {
        ASSERT_NO_FATAL_FAILURE(GoToNetworkPage());
        std::vector<std::wstring> rows;
        ASSERT_TRUE(TickUntil([&] {
            rows = RowsHere(L"network.page", L"servers");
            return rows == servers;
        })) << ::testing::PrintToString(rows);
    }
};

} // namespace player_test
