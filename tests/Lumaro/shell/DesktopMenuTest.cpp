#include <gtest/gtest.h>

#include "HostWindowFixture.h"
#include "Lumaro/library/AppObject.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/DesktopMessages.h"
#include "Lumaro/shell/HostApp.h"
#include "ScriptObjectStubs.h"
#include "common/Folders.h"
#include "common/ProductKeyValues.h"
#include "common/PropertyBag.h"
#include "common/Settings.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/screen/Focus.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/ShellProcess.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/MessagePump.h"
#include "support/PrivateBus.h"
#include "support/ProgramRun.h"
#include "support/TrayReader.h"
#include "support/XServerRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The dialog program as the tests' own script: it appends its arguments
// (joined by "|", line feeds as "~") to "calls", copies a progress dialog's input to
// "progress", prints the file "answer-<kind>" (menu, files, folder, entry) and, while
// the file "delay" exists, waits to be ended instead.
constexpr char kDialogScript[] = R"(#!/bin/sh
dir=$(dirname "$0")
printf '%s|' "$@" | tr '\n' '~' >> "$dir/calls"
echo >> "$dir/calls"
case "$1" in
--list) kind=menu ;;
--entry) kind=entry ;;
--progress) cat >> "$dir/progress"; exit 0 ;;
*) if [ "$2" = "--directory" ]; then kind=folder; else kind=files; fi ;;
esac
[ -f "$dir/delay" ] && exec sleep 30
[ -f "$dir/answer-$kind" ] && cat "$dir/answer-$kind"
exit 0
)";

// The application object's menu, import and clearing operations, recorded.
class RecordingApp final : public shell_test::LumaroStub {
public:
    bool canSwitchSharing = true;
    bool sharing = false;
    LONG monitorMode = 0;
    // The media type of each file; others are 1.
    std::map<std::wstring, LONG> types;
    HWND host = nullptr;

    HRESULT CanEnableDisableUPnP(VARIANT_BOOL* can) override
    {
        *can = canSwitchSharing ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT IsUPnPEnabled(VARIANT_BOOL* enabled) override
    {
        *enabled = sharing ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT EnableUPnP(VARIANT_BOOL enable) override
    {
        shell_test::Record("EnableUPnP " + std::to_string(enable != VARIANT_FALSE));
        return S_OK;
    }
    HRESULT GetMonitorMode(LONG* mode) override
    {
        *mode = monitorMode;
        return S_OK;
    }
    HRESULT SetMonitorMode(LONG mode) override
    {
        shell_test::Record("SetMonitorMode " + std::to_string(mode));
        return S_OK;
    }
    HRESULT GetMediaFileType(BSTR name, LONG* type) override
    {
        const auto found = types.find(name);
        *type = found != types.end() ? found->second : 1;
        return S_OK;
    }
    HRESULT GetMediaFileTypePropBag(BSTR name, ILumaroPropertyBag** bag) override
    {
        HRESULT hr = PropertyBag::CreateInstance(bag);
        if (SUCCEEDED(hr))
            hr = (*bag)->AddProperty(Bstr(L"for").Get(), Variant(std::wstring_view(name)));
        return hr;
    }
    // Reports its progress as the library does, in ten-thousandths.
    HRESULT ClearMediaLibrary() override
    {
        shell_test::Record("ClearMediaLibrary");
        for (WPARAM done : {0, 2500, 10000})
            SendMessageW(host, WM_LIBRARY_CLEAR_PROGRESS, done, 0);
        return S_OK;
    }
};

// The text of a bag value: an array's strings joined by ",".
std::string ValueText(const VARIANT& value)
{
    if (value.vt == (VT_ARRAY | VT_BSTR)) {
        std::string text;
        LONG lower = 0;
        LONG upper = -1;
        SafeArrayGetLBound(value.parray, 1, &lower);
        SafeArrayGetUBound(value.parray, 1, &upper);
        for (LONG index = lower; index <= upper; ++index) {
            Bstr item;
            SafeArrayGetElement(value.parray, &index, &item);
            text += (index > lower ? "," : "") + WideToUtf8(std::wstring(item.view()));
        }
        return text;
    }
    Variant copy(value);
    copy.ChangeType(VT_BSTR);
    return WideToUtf8(copy.bstrVal != nullptr ? copy.bstrVal : L"");
}

// The engine's navigation, recorded with the bag: "name:type=value" per entry.
class RecordingOsd final : public shell_test::LumaroOsdStub {
public:
    HRESULT Navigate(BSTR page, VARIANT, VARIANT, VARIANT bag, VARIANT_BOOL start, VARIANT_BOOL async) override
    {
        std::string line = "Navigate " + WideToUtf8(page) + " start=" + std::to_string(start != VARIANT_FALSE)
            + " async=" + std::to_string(async != VARIANT_FALSE);
        ComPtr<ILumaroPropertyBag> entries;
        if (bag.vt == VT_DISPATCH && bag.pdispVal != nullptr)
            bag.pdispVal->QueryInterface(ILumaroPropertyBag::Iid, reinterpret_cast<void**>(entries.GetAddressOf()));
        LONG count = 0;
        if (entries)
            entries->Count(&count);
        for (LONG index = 0; index < count; ++index) {
            Bstr name;
            Variant value;
            entries->GetPropertyName(index, &name);
            entries->GetProperty(index, &value);
            line +=
                " " + WideToUtf8(std::wstring(name.view())) + ":" + std::to_string(value.vt) + "=" + ValueText(value);
        }
        shell_test::Record(line);
        return S_OK;
    }
    HRESULT GetPropertyBag(BSTR, ILumaroPropertyBag** bag) override { return PropertyBag::CreateInstance(bag); }
};

class DesktopMenuTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        std::filesystem::copy_file(LUMARO_RESOURCE_FILE, install_.File("LumaroResource.txt"));
        HostApp::LoadResources();
        std::ofstream(dialogs_.File("lumaro-dialog")) << kDialogScript;
        chmod(dialogs_.File("lumaro-dialog").c_str(), 0755);
        std::filesystem::create_directories(WideToUtf8(GetCommonDataFolder()));
        savedRecord_ = Settings::MainProcessRecord();
    }

    void TearDown() override
    {
        SetMessageBoxAnswer({});
        HostWindowTest::TearDown();
        Settings::MainProcessRecord() = savedRecord_;
    }

    // A started host window whose frame hands out the test's application object and
    // engine; its dialogs run the test's script and are given a display when there is
    // none, which they need (the window's own video stays SDL's offscreen driver).
    // In a window: the host window itself shows and takes the keys.
    void StartWithScriptObjects()
    {
        StartWindowed(osmOverlay);
        host_->UseDialogProgram(dialogs_.File("lumaro-dialog"));
        const std::string display = shell_test::Environment("DISPLAY");
        UseDialogDisplay(display.empty() ? ":97" : display);
        app_->host = window_;
        frame_->UseScriptObjects(app_.Get(), osd_.Get());
    }

    // The dialogs start in this process's environment with the display given, or with
    // none: the host's threads read the process's environment while a test runs, so a
    // setenv or unsetenv there would race with them.
    void UseDialogDisplay(const std::optional<std::string>& display)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("WAYLAND_DISPLAY=", 0) != 0)
                environment.push_back(variable);
        }
        if (display)
            environment.push_back("DISPLAY=" + *display);
        host_->UseDialogEnvironment(std::move(environment));
    }

    void Answer(const std::string& kind, const std::string& text)
    {
        std::ofstream(dialogs_.File("answer-" + kind)) << text;
    }
    // The dialogs started, one line each.
    std::vector<std::string> Dialogs() const { return RecordedCalls(dialogs_.File("calls")); }
    // Opens the context menu as the tray icon's right click does, and carries out what
    // the chosen command posted.
    void ChooseFromMenu(int command)
    {
        Answer("menu", std::to_string(command) + "\n");
        SendMessageW(window_, WM_TRAY_NOTIFY, 0, 0x205);
        Pump();
    }
    bool Recorded(const std::string& line) const
    {
        const std::vector<std::string> calls = Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }

    test_support::TemporaryFolder dialogs_;
    folder_test::ScopedEnvironment waylandVariable_{"WAYLAND_DISPLAY", std::nullopt};
    ComPtr<RecordingApp> app_ = MakeComObject<RecordingApp>();
    ComPtr<RecordingOsd> osd_ = MakeComObject<RecordingOsd>();
    Settings::MainRecord savedRecord_;
};

TEST_F(DesktopMenuTest, TheMenuListsItsEnabledEntriesWithTheirState)
{
    StartWithScriptObjects();
    app_->canSwitchSharing = false;
    app_->monitorMode = 1;
    Settings::MainProcessRecord().alwaysOnTop = 1;
    // The left button only brings the window forward.
    SendMessageW(window_, WM_TRAY_NOTIFY, 0, 0x202);
    EXPECT_TRUE(Dialogs().empty());

    SendMessageW(window_, WM_TRAY_NOTIFY, 0, 0x205);
    const std::vector<std::string> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const std::string& list = dialogs.front();
    EXPECT_EQ(list.find("--list|"), 0u) << list;
    // Entries as mark, text and command; the filter entry without filters, the sharing
    // entry that cannot switch and the profiles without "MultipleDisplayProfiles" are
    // disabled and left out.
    EXPECT_NE(list.find("|--||Open files...|205||Open a URL...|209||Import a folder...|211|"), std::string::npos)
        << list;
    EXPECT_EQ(list.find("No filter"), std::string::npos) << list;
    EXPECT_EQ(list.find("|212|"), std::string::npos) << list;
    EXPECT_EQ(list.find("|3001|"), std::string::npos) << list;
    EXPECT_NE(list.find("|\u25CF|Always on top|232|\u25CF|Monitor mode|234||Exit|202|"), std::string::npos) << list;
}

TEST_F(DesktopMenuTest, NoMenuWithoutADisplayOrWhileTheFrameIsBusy)
{
    StartWithScriptObjects();
    frame_->SetBusy(true);
    SendMessageW(window_, WM_TRAY_NOTIFY, 0, 0x205);
    frame_->SetBusy(false);
    UseDialogDisplay(std::nullopt);
    Answer("menu", "202\n");
    SendMessageW(window_, WM_TRAY_NOTIFY, 0, 0x205);
    Pump();
    EXPECT_TRUE(Dialogs().empty());
    UseDialogDisplay(":97");
    // A frame that became busy while the menu was open drops the choice.
    frame_->SetBusy(true, 1);
    ChooseFromMenu(202);
    EXPECT_EQ(Dialogs().size(), 1u);
    EXPECT_FALSE(Recorded("FireEvent lumaro.close"));
}

TEST_F(DesktopMenuTest, EveryCommandOfTheTableDoesItsPart)
{
    StartWithScriptObjects();
    SetMessageBoxAnswer([](const std::wstring& text, const std::wstring&, UINT) {
        shell_test::Record("MessageBox " + WideToUtf8(text.substr(0, text.find(L'\n'))));
        return IDNO;
    });
    struct Case {
        int command;
        // A call of the frame, player or application object, or the start of a dialog.
        std::string recorded;
        std::string dialog;
    };
    const Case cases[] = {
        {202, "FireEvent lumaro.close", ""},
        {205, "", "--file-selection|--multiple|--separator=~|--title=Lumaro|"},
        {209, "", "--entry|--title=Open a URL|--text=Open a URL|"},
        {211, "", "--file-selection|--directory|--title=Choose a folder to import|"},
        {210, "", "--file-selection|--multiple|--separator=~|--title=Choose files to import|"},
        {214, "", "--file-selection|--directory|--title=Choose a folder to add to the library|"},
        {215, "MessageBox Clear the media library?", ""},
        {212, "EnableUPnP 1", ""},
        {234, "SetMonitorMode 1", ""},
        {232, "UpdateTopmost", ""},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.command);
        std::remove(RecordPath().c_str());
        std::remove(dialogs_.File("calls").c_str());
        ChooseFromMenu(entry.command);
        if (!entry.recorded.empty()) {
            EXPECT_TRUE(Recorded(entry.recorded)) << AllCalls(Calls());
        }
        const std::vector<std::string> dialogs = Dialogs();
        if (!entry.dialog.empty()) {
            ASSERT_EQ(dialogs.size(), 2u) << AllCalls(dialogs);
            EXPECT_EQ(dialogs[1], entry.dialog);
        } else {
            EXPECT_EQ(dialogs.size(), 1u) << AllCalls(dialogs);
        }
    }
    EXPECT_EQ(Settings::MainProcessRecord().alwaysOnTop, 1u);
    DWORD alwaysOnTop = 0;
    Settings::GetDword(L"AlwaysOnTop", 0, &alwaysOnTop);
    EXPECT_EQ(alwaysOnTop, 1u);
}

TEST_F(DesktopMenuTest, DisplayMethodsAndProfilesRestartTheProgram)
{
    StartWithScriptObjects();
    ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"MultipleDisplayProfiles", 1), ERROR_SUCCESS);
    ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"Profile1DisplayMethod", osmVMR9), ERROR_SUCCESS);
    ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"Profile4DisplayMethod", osmXcard), ERROR_SUCCESS);
    ASSERT_EQ(settings_test::WriteString(HKEY_CURRENT_USER, L"Profile1Name", L"Living room"), ERROR_SUCCESS);
    Settings::MainRecord& record = Settings::MainProcessRecord();
    record.displayProfile = 1;
    record.profilePrefix = L"Profile2";

    // The profiles are listed by name, the current one marked.
    SendMessageW(window_, WM_TRAY_NOTIFY, 0, 0x205);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_NE(Dialogs()[0].find("||Living room|3001|\u25CF|Display profile 2|3002||Display profile 3|3003|"),
              std::string::npos)
        << Dialogs()[0];

    struct Case {
        int command;
        // "DisplayProfile" afterwards, and whether the program restarts.
        DWORD profile;
        bool restarts;
    };
    const Case cases[] = {
        {3002, 1, false},
        {3003, 2, true},
        // Profile 4 already uses the Xcard output, profile 1 VMR-9: they become current.
        {230, 3, true},
        {229, 0, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.command);
        ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"DisplayProfile", 1), ERROR_SUCCESS);
        state_.exitAction = smNil;
        std::remove(RecordPath().c_str());
        ChooseFromMenu(entry.command);
        DWORD profile = 0;
        Settings::GetDword(L"DisplayProfile", 0, &profile);
        EXPECT_EQ(profile, entry.profile);
        EXPECT_EQ(state_.exitAction, entry.restarts ? smRestart : smNil);
        EXPECT_EQ(Recorded("FireEvent lumaro.close"), entry.restarts);
    }

    // With one profile the method is written for the current profile.
    ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"MultipleDisplayProfiles", 0), ERROR_SUCCESS);
    ChooseFromMenu(229);
    DWORD method = 0;
    Settings::GetDword(L"Profile2DisplayMethod", 0, &method);
    EXPECT_EQ(method, static_cast<DWORD>(osmVMR9));
}

TEST_F(DesktopMenuTest, AtMostAHundredFiltersAreListedAndAChosenOneShowsItsPages)
{
    StartWithScriptObjects();
    for (int index = 0; index < 150; ++index)
        player_->filters.push_back({nullptr, true, L"Filter " + std::to_wstring(index)});
    player_->filters.insert(player_->filters.begin(), {nullptr, false, L"No pages"});
    ChooseFromMenu(2005);
    const std::vector<std::string> dialogs = Dialogs();
    ASSERT_FALSE(dialogs.empty());
    const std::string& list = dialogs[0];
    EXPECT_NE(list.find("|Filter 0|2000|"), std::string::npos);
    EXPECT_NE(list.find("|Filter 99|2099|"), std::string::npos);
    EXPECT_EQ(list.find("Filter 100|"), std::string::npos);
    EXPECT_EQ(list.find("No pages"), std::string::npos);
    EXPECT_TRUE(Recorded("ShowFilterPropertyPages Filter 5")) << AllCalls(Calls());
}

TEST_F(DesktopMenuTest, ChosenFilesAndUrlsArePlayed)
{
    StartWithScriptObjects();
    Answer("files", "/media/music/a.mp3\n/media/music/b.mp3\n");
    SendMessageW(window_, WM_OPEN_FILE_DIALOG, 0, 0);
    Answer("files", "/media/music/c.mp3\n");
    SendMessageW(window_, WM_OPEN_FILE_DIALOG, 0, 0);
    Answer("entry", "http://127.0.0.1/stream\n");
    SendMessageW(window_, WM_OPEN_URL_DIALOG, 0, 0);
    Answer("entry", std::string(1500, 'u') + "\n");
    SendMessageW(window_, WM_OPEN_URL_DIALOG, 0, 0);
    // A cancelled URL dialog prints nothing.
    Answer("entry", "");
    SendMessageW(window_, WM_OPEN_URL_DIALOG, 0, 0);

    const std::vector<std::string> played = CallsOf({"PlayPath"});
    ASSERT_EQ(played.size(), 4u) << AllCalls(Calls());
    EXPECT_EQ(played[0], std::string("PlayPath /media/music") + '\0' + "a.mp3" + '\0' + "b.mp3" + '\0' + " 0");
    EXPECT_EQ(played[1], "PlayPath /media/music/c.mp3 0");
    EXPECT_EQ(played[2], "PlayPath http://127.0.0.1/stream 1");
    EXPECT_EQ(played[3], "PlayPath " + std::string(1023, 'u') + " 1");
}

TEST_F(DesktopMenuTest, ARequestWhileADialogIsOpenIsIgnoredAndAQuitComesAgain)
{
    StartWithScriptObjects();
    std::ofstream(dialogs_.File("delay")) << "";
    Answer("files", "/media/music/a.mp3\n");
    // Once the dialog is open: another request, then the confirmed exit, which quits.
    const HWND window = window_;
    const std::string calls = dialogs_.File("calls");
    std::thread requests([window, calls] {
        for (int tries = 0; tries < 1000 && !std::filesystem::exists(calls); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PostMessageW(window, WM_OPEN_URL_DIALOG, 0, 0);
        PostMessageW(window, WM_EXIT_CONFIRM, 1, 0);
    });
    SendMessageW(window_, WM_OPEN_FILE_DIALOG, 0, 0);
    requests.join();
    EXPECT_EQ(Dialogs().size(), 1u) << AllCalls(Dialogs());
    EXPECT_TRUE(CallsOf({"PlayPath"}).empty());
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
}

// The host window with a session bus of the test's own, set before the host's threads
// start and restored after they end.
class DesktopTrayTest : public DesktopMenuTest {
protected:
    test_support::PrivateBus bus_;
    folder_test::ScopedEnvironment session_{"DBUS_SESSION_BUS_ADDRESS", bus_.Address()};
};

// The desktop's tray (a watcher on the bus) lists the icon while the program runs; its
// menu is the context menu with the program's state, and what the tray does with it
// reaches the host window.
TEST_F(DesktopTrayTest, TheTrayIconCarriesTheContextMenuUntilTheExit)
{
    ASSERT_TRUE(bus_.Ready());
    const std::string trayRecord = dialogs_.File("tray");
    ChildProgram watcher("/usr/bin/python3",
                         {LUMARO_FIXTURE_DIR "/shell/fake-tray-watcher.py", bus_.Address(), trayRecord});
    ASSERT_TRUE(watcher.AwaitSignal(30s));
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    const auto trayRecorded = [&](const std::string& line) {
        const std::vector<std::string> lines = RecordedCalls(trayRecord);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    StartWithScriptObjects();
    app_->sharing = true;
    ASSERT_TRUE(test_support::PumpUntil([&] { return trayRecorded("watcher registered " + item); }, 60s));

    test_support::TrayReader reader(bus_.Address());
    ASSERT_TRUE(reader.Started());
    EXPECT_EQ(reader.ToolTip(item), "Lumaro");
    // The tray asks before it shows the menu, and reads it again when told.
    ASSERT_TRUE(reader.Call(item, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow", "i", 0));
    std::map<std::string, int> ids;
    ASSERT_TRUE(test_support::PumpUntil(
        [&] { return reader.Menu(item, ids).find("Stop sharing the media library") != std::string::npos; }, 60s));
    const std::string menu = reader.Menu(item, ids);
    EXPECT_NE(menu.find("Open files...; Open a URL...; Filter properties(-No filter); |; Import a folder..."),
              std::string::npos)
        << menu;
    EXPECT_NE(menu.find("Exit"), std::string::npos) << menu;

    // Activation brings the window forward; the chosen entry does what the menu's does.
    WNDCLASSW otherClass{};
    otherClass.lpfnWndProc = DefWindowProcW;
    otherClass.lpszClassName = L"LumaroTrayTestOther";
    RegisterClassW(&otherClass);
    const HWND other =
        CreateWindowExW(0, L"LumaroTrayTestOther", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    ASSERT_TRUE(reader.Call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", "ii", 0, 0));
    EXPECT_TRUE(test_support::PumpUntil([&] { return GetForegroundWindow() == window_; }, 60s));
    DestroyWindow(other);
    ASSERT_TRUE(
        reader.Call(item, "/MenuBar", "com.canonical.dbusmenu", "Event", "isvu", ids["Exit"], "clicked", "s", "", 0u));
    EXPECT_TRUE(test_support::PumpUntil([&] { return Recorded("FireEvent lumaro.close"); }, 60s));

    // The confirmed exit takes the icon away before it quits.
    SendMessageW(window_, WM_EXIT_CONFIRM, 1, 0);
    EXPECT_FALSE(reader.HasOwner(item));
    for (int tries = 0; tries < 6000 && !trayRecorded("watcher unregistered " + item); ++tries)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(trayRecorded("watcher unregistered " + item));
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(DesktopMenuTest, ImportsOpenTheImportPageWithTheirBag)
{
    StartWithScriptObjects();
    app_->types = {{L"/media/music/a.mp3", 2}, {L"/media/music/b.avi", 3}, {L"/media/music/c.mp3", 2}};
    Answer("files", "/media/music/a.mp3\n/media/music/b.avi\n");
    SendMessageW(window_, WM_IMPORT_PAGE_SECOND, 0, 0);
    Answer("files", "/media/music/a.mp3\n/media/music/c.mp3\n");
    SendMessageW(window_, WM_IMPORT_PAGE_SECOND, 0, 0);
    Answer("files", "/media/music/c.mp3\n");
    SendMessageW(window_, WM_IMPORT_PAGE_SECOND, 0, 0);
    // A file on a network share cancels the whole import.
    Answer("files", "/media/music/a.mp3\n" + SharePath() + "/d.mp3\n");
    SendMessageW(window_, WM_IMPORT_PAGE_SECOND, 0, 0);
    Answer("folder", "/media/music\n");
    SendMessageW(window_, WM_IMPORT_PAGE, 0, 0);
    Answer("folder", SharePath() + "\n");
    SendMessageW(window_, WM_IMPORT_PAGE, 0, 0);

    const std::string emptyKeys =
        " dirstruct:8= filename:8= genre:8= album:8= artist:8= actor:8= director:8= year:8= mpaa:8=";
    const std::vector<std::string> expected = {
        "Navigate import.page start=1 async=1 path:8200=/media/music/a.mp3,/media/music/b.avi autotype:3=1 type:3=1 "
        "dir:11=0"
            + emptyKeys,
        "Navigate import.page start=1 async=1 path:8200=/media/music/a.mp3,/media/music/c.mp3 autotype:3=2 type:3=2 "
        "dir:11=0"
            + emptyKeys,
        "Navigate import.page start=1 async=1 for:8=/media/music/c.mp3",
        "Navigate import.page start=1 async=1 for:8=/media/music",
    };
    EXPECT_EQ(CallsOf({"Navigate"}), expected);
    // The folder chooser starts at the last confirmed folder.
    const std::vector<std::string> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 6u);
    EXPECT_EQ(dialogs[5], "--file-selection|--directory|--title=Choose a folder to import|--filename=/media/music/|");
}

TEST_F(DesktopMenuTest, AddedRootFoldersAreKeptInFileRoots)
{
    StartWithScriptObjects();
    const std::string music = runtime_.Path() + "Music";
    const std::string file = WideToUtf8(GetCommonDataFolder()) + "fileRoots.xml";
    Answer("folder", music + "\n");
    SendMessageW(window_, WM_ROOT_FOLDER_EDITOR, 0, 0);
    SendMessageW(window_, WM_ROOT_FOLDER_EDITOR, 0, 0);
    const std::string root = "<root name=\"Music\" device=\"\" id=\"" + music + "\" path=\"" + music + "\"/>";
    EXPECT_EQ(test_support::ReadText(file),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><roots>\r\n\t" + root + "\r\n\t" + root + "\r\n</roots>");
}

TEST_F(DesktopMenuTest, ClearingTheLibraryShowsItsProgress)
{
    StartWithScriptObjects();
    int answer = IDNO;
    SetMessageBoxAnswer([&answer](const std::wstring&, const std::wstring&, UINT) { return answer; });
    SendMessageW(window_, WM_CLEAR_LIBRARY, 0, 0);
    EXPECT_TRUE(CallsOf({"ClearMediaLibrary"}).empty());

    answer = IDYES;
    SendMessageW(window_, WM_CLEAR_LIBRARY, 0, 0);
    EXPECT_EQ(CallsOf({"ClearMediaLibrary"}).size(), 1u);
    const std::vector<std::string> dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].find("--progress|"), 0u);
    // The dialog is ended once the library is clear: what it read is complete by then.
    EXPECT_EQ(test_support::ReadText(dialogs_.File("progress")), "0\n25\n100\n");
}

// Delivers the thread's messages as the program's loop does (characters included) for
// the time, or until the recorded calls of the kinds number `count`.
void RunLoopFor(const std::function<size_t()>& recorded, size_t count, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && (count == 0 || recorded() < count)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

TEST_F(DesktopMenuTest, KeysTypedOnAnXServerBecomeCommands)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    const std::string xdotool = FindOnPath("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
    caseVariable_.emplace("SDL_VIDEODRIVER", "x11");
    WriteInputMaps(install_);
    StartWithScriptObjects();
    // The host window is the only window shown on this display.
    test_support::ProgramOutput found;
    for (int tries = 0; tries < 100 && found.output.empty(); ++tries) {
        RunLoopFor([] { return 0; }, 0, std::chrono::milliseconds(50));
        found = test_support::RunProgram(xdotool, {"search", "--onlyvisible", "--class", "."});
    }
    const std::string xWindow = found.output.substr(0, found.output.find('\n'));
    ASSERT_FALSE(xWindow.empty()) << found.errors;
    ASSERT_EQ(test_support::RunProgram(xdotool, {"windowfocus", "--sync", xWindow}).exitStatus, 0);
    RunLoopFor([] { return 0; }, 0, std::chrono::milliseconds(300));

    // Held modifiers go down and up as separate strokes, as a person types them: the
    // key-state table follows the keyboard, not the queue, so a burst would deliver the
    // key after its modifiers were let go.
    const auto type = [&](const std::vector<std::string>& held, const std::string& key) {
        for (const std::string& modifier : held) {
            ASSERT_EQ(test_support::RunProgram(xdotool, {"keydown", modifier}).exitStatus, 0);
            RunLoopFor([] { return 0; }, 0, std::chrono::milliseconds(100));
        }
        ASSERT_EQ(test_support::RunProgram(xdotool, {"key", key}).exitStatus, 0);
        RunLoopFor([] { return 0; }, 0, std::chrono::milliseconds(100));
        for (const std::string& modifier : held)
            ASSERT_EQ(test_support::RunProgram(xdotool, {"keyup", modifier}).exitStatus, 0);
    };
    struct Case {
        std::vector<std::string> held;
        const char* key;
        bool frameTakesCharacters;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{}, "Up", false, {"OnCommand 4"}},
        // Shift counts before Ctrl.
        {{"shift", "ctrl"}, "F5", false, {"OnCommand 2"}},
        {{"ctrl"}, "c", false, {"OnCommand 57"}},
        {{}, "3", true, {"OnChar 51"}},
        {{}, "3", false, {"OnChar 51", "OnCommand 14"}},
        {{}, "numbersign", false, {"OnChar 35", "OnCommand 87"}},
        {{}, "XF86AudioPlay", false, {"OnCommand 22"}},
        {{}, "Return", false, {"OnChar 13"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.key);
        std::remove(RecordPath().c_str());
        frame_->TakeCharacters(test.frameTakesCharacters);
        type(test.held, test.key);
        RunLoopFor(
            [this] {
                return CallsOf({"OnCommand", "OnChar"}).size();
            },
            test.calls.size(), std::chrono::seconds(10));
        // Anything more would come at once.
        RunLoopFor([] { return 0; }, 0, std::chrono::milliseconds(200));
        EXPECT_EQ(CallsOf({"OnCommand", "OnChar"}), test.calls);
    }

    // Alt+Tab deactivates the frame at once and activates it again once Alt is up.
    std::remove(RecordPath().c_str());
    type({"alt"}, "Tab");
    RunLoopFor([this] { return CallsOf({"OnActivate"}).size(); }, 2, std::chrono::seconds(10));
    EXPECT_EQ(CallsOf({"OnActivate"}), (std::vector<std::string>{"OnActivate 0 1", "OnActivate 1 1"}));

    // Shift+F10 opens the context menu.
    type({"shift"}, "F10");
    RunLoopFor([this] { return Dialogs().size(); }, 1, std::chrono::seconds(10));
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].find("--list|"), 0u);

    // While another program has the screen nothing is delivered.
    SendMessageW(window_, WM_HAND_OVER_SCREEN, 0, 0);
    std::remove(RecordPath().c_str());
    ASSERT_EQ(test_support::RunProgram(xdotool, {"key", "Up"}).exitStatus, 0);
    RunLoopFor([] { return 0; }, 0, std::chrono::milliseconds(300));
    EXPECT_EQ(CallsOf({"OnCommand", "OnChar"}), std::vector<std::string>{});
}

}
