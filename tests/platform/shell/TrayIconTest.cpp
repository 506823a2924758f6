/*
 * Drives a TrayIcon over a private session bus, with a Python script as the tray's watcher and a
 * TrayReader as the tray that reads and clicks. What the icon posts reaches a hidden window, whose
 * procedure appends it to trayMessages; what the watcher sees goes to a record file. The tests
 * wait on those two, then compare. The bus address has to be in the environment before the icon is
 * made.
 */
#include <gtest/gtest.h>

#include "platform/fs/IsolatedFolders.h"
#include "platform/shell/TrayIcon.h"
#include "platform/window/Atoms.h"
#include "platform/window/Messages.h"
#include "support/ChildProcess.h"
#include "support/MessagePump.h"
#include "support/PrivateBus.h"
#include "support/TrayReader.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr UINT kTrayCallback = WM_APP + 6;

struct TrayMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const TrayMessage&) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print the messages when a comparison
// fails.
void PrintTo(const TrayMessage& posted, std::ostream* out)
{
    *out << "(" << posted.message << ", " << posted.wParam << ", " << posted.lParam << ")";
}

// A global, because the window procedure is a plain function with no way to the fixture; SetUp
// empties it for each test.
std::vector<TrayMessage> trayMessages;

LRESULT TrayWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Keeps the tray callback, which is WM_APP + 6, and the registered desktop-created message,
    // whose number also lies above WM_APP. Ordinary window messages would spoil the exact
    // comparison in the test.
    if (message >= WM_APP)
        trayMessages.push_back({message, wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

MenuItemResource Entry(int command, const wchar_t* text, bool disabled = false, bool radioMark = false)
{
    MenuItemResource item;
    item.command = command;
    item.text = text;
    item.disabled = disabled;
    item.radioMark = radioMark;
    return item;
}

// Holds one of each shape the tray must show: a popup with a disabled entry, plain entries, a
// separator, a radio mark, and a text with an underscore.
std::vector<MenuItemResource> TestMenu()
{
    MenuItemResource filters;
    filters.kind = MenuItemResource::Kind::Popup;
    filters.text = L"Filter properties";
    filters.items = {Entry(2000, L"No filter", true)};
    MenuItemResource separator;
    separator.kind = MenuItemResource::Kind::Separator;
    return {filters, Entry(205, L"Open files..."), separator, Entry(232, L"Always on top", false, true),
            Entry(202, L"Exit_now")};
}

class TrayIconTest : public testing::Test {
protected:
    void SetUp() override
    {
        trayMessages.clear();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = TrayWindowProcedure;
        windowClass.lpszClassName = L"LumaroTrayTestWindow";
        // The class is never unregistered, so the result is not checked here; the window created
        // next is what has to succeed.
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, L"LumaroTrayTestWindow", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override { DestroyWindow(window_); }

    // Reads the whole file anew at each call, since the watcher adds to it meanwhile. A file that
    // does not exist yet gives no lines.
    std::vector<std::string> Record() const
    {
        std::vector<std::string> lines;
        std::ifstream file(record_);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    // Counts whole lines equal to the given one since the file began, so a repeated event is
    // awaited with a higher count.
    bool AwaitRecordCount(const std::string& line, long count) const
    {
        return test_support::PumpUntil(
            [&] {
                const std::vector<std::string> lines = Record();
                return std::count(lines.begin(), lines.end(), line) >= count;
            },
            60s);
    }
    // Messages that arrived earlier match as well, so a test must clear the list before it waits
    // for a repeat.
    bool AwaitMessage(const TrayMessage& wanted) const
    {
        return test_support::PumpUntil(
            [&] { return std::find(trayMessages.begin(), trayMessages.end(), wanted) != trayMessages.end(); }, 60s);
    }
    std::unique_ptr<ChildProgram> StartWatcher(const std::string& address) const
    {
        auto watcher = std::make_unique<ChildProgram>(
            "/usr/bin/python3",
            std::vector<std::string>{LUMARO_FIXTURE_DIR "/shell/fake-tray-watcher.py", address, record_});
        // A watcher that does not signal within the limit is destroyed here, and the caller gets
        // null.
        return watcher->AwaitSignal(30s) ? std::move(watcher) : nullptr;
    }

    HWND window_ = nullptr;
    folder_test::TemporaryFolder folder_;
    // Must stay below folder_: members are initialised in the order they are declared, and this
    // one uses the folder's path.
    std::string record_ = folder_.Path() + "record.txt";
};

TEST_F(TrayIconTest, TheWatcherListsTheItemWhileItIsAddedAndReadsItsTipAndMenu)
{
    test_support::PrivateBus bus;
    ASSERT_TRUE(bus.Ready());
    folder_test::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    const UINT desktopCreated = RegisterWindowMessageW(L"TaskbarCreated");
    // The bus name the icon is expected to take: this process's id, then the number 1.
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    const std::string registered = "watcher registered " + item;

    TrayIcon icon(window_, kTrayCallback, desktopCreated);
    icon.SetMenu(TestMenu());
    // No watcher yet: adding still succeeds, and the watcher's start asks for it again.
    ASSERT_EQ(icon.Add(L"Lumaro"), S_OK);
    std::unique_ptr<ChildProgram> watcher = StartWatcher(bus.Address());
    ASSERT_NE(watcher, nullptr);
    ASSERT_TRUE(AwaitMessage({desktopCreated, 0, 0}));
    ASSERT_EQ(icon.Add(L"Lumaro"), S_OK);
    ASSERT_TRUE(AwaitRecordCount(registered, 1));

    test_support::TrayReader reader(bus.Address());
    ASSERT_TRUE(reader.Started());
    EXPECT_EQ(reader.ToolTip(item), "Lumaro");
    std::map<std::string, int> ids;
    // The reader marks a disabled entry with "-", a radio mark with "*" and a separator with "|".
    // The underscore arrives doubled, because a single one marks an access key in this menu
    // protocol; the ids are therefore looked up under "Exit__now".
    EXPECT_EQ(reader.Menu(item, ids), "Filter properties(-No filter); Open files...; |; *Always on top; Exit__now");

    // Clicks on the disabled entry and other events post nothing; the ones that count
    // arrive in order.
    const char* menu = "com.canonical.dbusmenu";
    const char* itemInterface = "org.kde.StatusNotifierItem";
    // Drops the desktop-created message, so that the list compared below holds only what the
    // following calls cause.
    trayMessages.clear();
    EXPECT_TRUE(reader.Call(item, "/MenuBar", menu, "Event", "isvu", ids["No filter"], "clicked", "s", "", 0u));
    EXPECT_TRUE(reader.Call(item, "/MenuBar", menu, "Event", "isvu", ids["Exit__now"], "hovered", "s", "", 0u));
    EXPECT_TRUE(reader.Call(item, "/MenuBar", menu, "Event", "isvu", ids["Exit__now"], "clicked", "s", "", 0u));
    EXPECT_TRUE(reader.Call(item, "/MenuBar", menu, "AboutToShow", "i", 0));
    EXPECT_TRUE(reader.Call(item, "/StatusNotifierItem", itemInterface, "Activate", "ii", 10, 20));
    EXPECT_TRUE(reader.Call(item, "/StatusNotifierItem", itemInterface, "ContextMenu", "ii", 10, 20));
    // ContextMenu is the last call made, so once its message is here the earlier ones are too, and
    // the exact comparison also shows that nothing extra was posted.
    ASSERT_TRUE(AwaitMessage({kTrayCallback, 0, WM_RBUTTONUP}));
    // A click carries the entry's command, 202, in wParam. AboutToShow, Activate and ContextMenu
    // arrive with 0 there, and the position 10, 20 is not passed on.
    const std::vector<TrayMessage> expected = {{kTrayCallback, 202, WM_COMMAND},
                                               {kTrayCallback, 0, WM_INITMENUPOPUP},
                                               {kTrayCallback, 0, WM_LBUTTONUP},
                                               {kTrayCallback, 0, WM_RBUTTONUP}};
    EXPECT_EQ(trayMessages, expected);

    // A new menu is what the tray reads next.
    icon.SetMenu({Entry(202, L"Exit")});
    ids.clear();
    EXPECT_EQ(reader.Menu(item, ids), "Exit");

    // The tray starting again is the desktop-created message; adding again registers again.
    watcher.reset();
    watcher = StartWatcher(bus.Address());
    ASSERT_NE(watcher, nullptr);
    trayMessages.clear();
    ASSERT_TRUE(AwaitMessage({desktopCreated, 0, 0}));
    ASSERT_EQ(icon.Add(L"Lumaro"), S_OK);
    // The first watcher's line is still in the record, so the second registration makes two.
    ASSERT_TRUE(AwaitRecordCount(registered, 2));

    icon.Delete();
    ASSERT_TRUE(AwaitRecordCount("watcher unregistered " + item, 1));
    EXPECT_FALSE(reader.HasOwner(item));
}

TEST_F(TrayIconTest, WithoutASessionBusAddingFailsAndNothingElseDoes)
{
    // Nothing listens at this path in the test's own folder, so the connection fails without
    // touching a real session bus.
    folder_test::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder_.Path() + "none");
    TrayIcon icon(window_, kTrayCallback, RegisterWindowMessageW(L"TaskbarCreated"));
    icon.SetMenu(TestMenu());
    EXPECT_TRUE(FAILED(icon.Add(L"Lumaro")));
    // Setting the menu and deleting must also be possible after a failed Add; the test only
    // requires that they return.
    icon.SetMenu(TestMenu());
    icon.Delete();
}

} // namespace
