/*
 * Drives a real host window with messages, key states, files and fake devices, and judges it by
 * what the recording frame and player write to a record file. A case writes its maps and settings
 * first, because the host takes them up in Start, then sends or posts messages and compares the
 * recorded lines with the expected ones. Sent messages are handled before SendMessageW returns,
 * while posted ones need Pump or a polling wait. Start clears the record file at its end, so cases
 * about the start itself redirect the record beforehand. The last two tests call the placement
 * functions directly, without a window.
 */
#include <gtest/gtest.h>

#include <functional>

#include "HostWindowFixture.h"
#include "Lumaro/shell/DesktopMessages.h"
#include "Lumaro/shell/HostMessages.h"
#include "Lumaro/shell/HostWindow.h"
#include "Lumaro/shell/HostWindowPlacement.h"
#include "RecordingParts.h"
#include "common/Folders.h"
#include "common/ProductKeyValues.h"
#include "common/Settings.h"
#include "idl/Vmsg.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Variant.h"
#include "platform/devices/SimulatedOpticalDrive.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/fs/MountWatch.h"
#include "platform/input/KeyState.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Time.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/IdListArray.h"
#include "platform/window/Atoms.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "platform/window/WindowPosition.h"
#include "support/CdImages.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Packs a point as mouse messages carry it, x in the low word and y in the high word: (5, 6)
// becomes 6 * 65536 + 5 = 393221. The WORD cast keeps a negative x from spreading its sign bits
// over y.
LPARAM ScreenPoint(int x, int y)
{
    return static_cast<LPARAM>((static_cast<DWORD>(y) << 16) | static_cast<WORD>(x));
}

// Covers what the host reads once at its start. The files, the stored theme and the Shift key must
// be in place before Start, and the calls made during the start are looked up in a record file of
// their own.
TEST_F(HostWindowTest, TheStartReadsTheDemoTheScreenSaverAndTheTheme)
{
    // The unknown name in the middle shows that a bad entry is skipped without ending the list:
    // the frame gets 4 for vmsgUp and 5 for vmsgDown and nothing between them.
    std::ofstream(install_.File("demo.xml"))
        << R"(<demo><message name="vmsgUp"/><message name="vmsgNoSuchCommand"/><message name="vmsgDown"/></demo>)";
    // Without this list the host could not tell that .avi is a video, which the choice of the
    // screen saver depends on.
    std::ofstream(install_.File("Suffixes.xml")) << R"(<Suffixes><Suffix name="avi" type="video"/></Suffixes>)";
    // The first video in name order; a folder or another type does not count.
    std::ofstream(install_.File("ScreenSaver.avi")) << "";
    std::ofstream(install_.File("ScreenSaver.txt")) << "";
    std::ofstream(install_.File("ScreenSaver.z.avi")) << "";
    // By name this folder sorts before ScreenSaver.avi, since '.' comes before 'v', so a search
    // that did not check for regular files would pick it.
    std::filesystem::create_directories(install_.File("ScreenSaver.a.avi"));
    // Start deletes the file at RecordPath once the host is initialized, which would take the
    // calls of the start with it. Sending them to start.txt keeps them readable afterwards.
    caseVariable_.emplace("LUMARO_TEST_RECORD", runtime_.Path() + "start.txt");
    ASSERT_EQ(settings_test::WriteString(HKEY_CURRENT_USER, L"theme", L"dark"), ERROR_SUCCESS);
    // Shift held at the start brings the default theme back for good.
    SetKeyStateForTest(VK_LSHIFT, true);
    Start(osmOverlay);
    // The simulated key state outlives the host, so the key is let go here, or later key messages
    // would count as shifted.
    SetKeyStateForTest(VK_LSHIFT, false);
    const std::vector<std::string> start = RecordedCalls(runtime_.Path() + "start.txt");
    // The first start: full screen on the primary monitor.
    const RECT primary = PrimaryMonitorRect();
    // The style is the fixture's kFullScreenStyles: 0x80000 + 0x40000 + 0x20000 + 0x10000 =
    // 0xF0000. The theme is already "default" here, so the Shift key is honoured before the frame
    // is created, not on the next start.
    const std::string create = "Create mode=0 style=0x000F0000 size=" + std::to_string(primary.right - primary.left)
        + "x" + std::to_string(primary.bottom - primary.top)
        + " fullscreen=1 debug=0 theme=default lang=English saver=" + install_.File("ScreenSaver.avi");
    EXPECT_NE(std::find(start.begin(), start.end(), create), start.end()) << AllCalls(start);
    std::vector<std::string> demo;
    for (const std::string& line : start) {
        if (line.rfind("AddDemoMessage", 0) == 0)
            demo.push_back(line);
    }
    EXPECT_EQ(demo, (std::vector<std::string>{"AddDemoMessage 4", "AddDemoMessage 5"}));
    wchar_t theme[64] = {};
    DWORD size = sizeof(theme);
    // Reads the setting back from the store: the reset must replace the saved "dark", not merely
    // override it for this run.
    Settings::GetString(L"theme", L"", theme, &size);
    EXPECT_STREQ(theme, L"default");
}

// Runs several starts in one test, each with its own saved placement and profile. It checks the
// size and the full screen flag passed to the frame, and then what the start left in
// "Profile1TVRes".
TEST_F(HostWindowTest, TheFirstStartIsFullScreenAndWritesTheProfilesLinesLaterStartsKeepWhatWasSaved)
{
    struct Case {
        const char* what;
        OSDScreenMode method;
        // "WindowW" x "WindowH" (0 x 0: nothing saved) and "WindowF".
        DWORD savedWidth;
        DWORD savedHeight;
        DWORD savedFullScreen;
        // The profile's "TVRes" before the start; 0 for none.
        DWORD tvLines;
        bool startsFullScreen;
        // The "TVRes" after the start: the screen's lines, or what it was.
        bool screenLines;
    };
    const Case cases[] = {
        {"the first start", osmOverlay, 0, 0, 0, 0, true, true},
        {"a window saved", osmOverlay, 640, 480, 0, 0, false, true},
        {"a window saved, the profile's lines kept", osmVMR9, 640, 480, 0, 720, false, false},
        {"full screen saved", osmOverlay, 700, 500, 1, 2160, true, false},
        {"the Xcard's first start keeps its television's lines", osmXcard, 0, 0, 0, 0, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh settings store for each case. Otherwise the "Profile1TVRes" written by one start
        // would be found by the next, which would then no longer count as unset.
        folder_test::IsolatedFolders folders;
        Settings::MainRecord& settings = Settings::MainProcessRecord();
        // Starts from the record the fixture saved, so that fields this table does not set do not
        // carry over from the case before.
        settings = savedSettings_;
        settings.windowW = test.savedWidth;
        settings.windowH = test.savedHeight;
        settings.windowF = test.savedFullScreen;
        // A 0 in the table means that the value is absent, so nothing is written rather than a
        // stored zero.
        if (test.tvLines != 0) {
            ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"Profile1TVRes", test.tvLines), ERROR_SUCCESS);
        }
        // Replacing the variable is possible here because the host of the previous case has been
        // torn down, and its threads no longer read the environment.
        caseVariable_.emplace("LUMARO_TEST_RECORD", runtime_.Path() + "start.txt");
        std::remove((runtime_.Path() + "start.txt").c_str());
        // An ASSERT inside Start only leaves Start itself. This wrapper ends the test too, before
        // the missing window or frame is used.
        ASSERT_NO_FATAL_FAILURE(Start(test.method));
        const RECT primary = PrimaryMonitorRect();
        const LONG lines = primary.bottom - primary.top;
        const std::string size = test.startsFullScreen
            ? std::to_string(primary.right - primary.left) + "x" + std::to_string(lines)
            : std::to_string(test.savedWidth) + "x" + std::to_string(test.savedHeight);
        const std::vector<std::string> start = RecordedCalls(runtime_.Path() + "start.txt");
        // The Xcard output reports full screen whatever was saved, hence the second condition. The
        // bool is written as 0 or 1, for example "size=640x480 fullscreen=0" for the saved window.
        const std::string created =
            "size=" + size + " fullscreen=" + std::to_string(test.startsFullScreen || test.method == osmXcard);
        EXPECT_TRUE(std::any_of(start.begin(), start.end(),
                                [&](const std::string& line) { return line.find(created) != std::string::npos; }))
            << created << "\n"
            << AllCalls(start);
        // The default of 0 stands for "not stored", which is what the Xcard case expects to find.
        DWORD stored = 0;
        Settings::GetDword(L"Profile1TVRes", 0, &stored);
        EXPECT_EQ(stored, test.screenLines ? Settings::TvLinesForScreen(lines) : test.tvLines);
        // Torn down by hand because the next case needs a new host, and before `folders` leaves
        // its scope, so that the host's threads have stopped when the environment changes back.
        // With host_ empty, the fixture's own TearDown afterwards only restores the settings
        // record.
        TearDown();
        host_.reset();
        frame_ = nullptr;
        player_ = nullptr;
    }
}

// Closing is a dialogue: the request stores an exit action and fires an event, and WM_EXIT_CONFIRM
// brings the answer, 0 to stay and 1 to go ahead. Either answer clears the stored action, so that
// a later confirmation cannot carry out an old request.
TEST_F(HostWindowTest, CloseOnlyAsksThePagesAndTheirAnswerDecides)
{
    Start(osmOverlay);
    EXPECT_EQ(SendMessageW(window_, WM_CLOSE, 0, 0), 1);
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_EQ(state_.exitAction, smClose);
    // Compares the unfiltered record: the close request may do nothing to the frame or player
    // beyond this one event.
    EXPECT_EQ(Calls(), std::vector<std::string>{"FireEvent lumaro.close"});
    // The pages keep the program: the action is dropped.
    SendMessageW(window_, WM_EXIT_CONFIRM, 0, 0);
    EXPECT_EQ(state_.exitAction, smNil);
    EXPECT_FALSE(state_.quitRequested);

    // Standby is carried out and the program keeps running.
    SendMessageW(window_, WM_EXIT_REQUEST, smStandby, 0);
    // The same confirmation that would end the program after a close must leave it running here,
    // since the stored action is standby.
    SendMessageW(window_, WM_EXIT_CONFIRM, 1, 0);
    EXPECT_EQ(state_.exitAction, smNil);
    EXPECT_FALSE(state_.quitRequested);
    EXPECT_TRUE(IsWindow(window_));
}

// The window command stands between two others in the list. The first is delivered, the toggle
// happens where the output allows it, and vmsgDown, which would show as "OnCommand 5", must not
// arrive.
TEST_F(HostWindowTest, TheWindowCommandEndsAList)
{
    struct Case {
        OSDScreenMode method;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {osmOverlay, {"OnCommand 4", "SetFullScreen 1"}},
        // Under the Xcard output nothing toggles, and the list still ends.
        {osmXcard, {"OnCommand 4"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.method);
        // Ends the host of the previous case before a new one starts. In the first round there is
        // no host yet, and only the settings record is restored.
        TearDown();
        StartWindowed(test.method);
        ButtonRecord record;
        record.vmsgs = {vmsgUp, vmsgWindows, vmsgDown};
        host_->DispatchVmsgList(&record);
        EXPECT_EQ(CallsOf({"OnCommand", "SetFullScreen"}), test.calls);
        // A null record must be accepted as an empty list.
        host_->DispatchVmsgList(nullptr);
    }
}

TEST_F(HostWindowTest, MenuCommandsGoThroughTheInputMap)
{
    Start(osmOverlay);
    // 40001 is the cmd of the "Play" button in the remote.xml that SetUp writes. Its two codes run
    // in file order, the number 21 as it stands and the name vmsgStop as 23.
    SendMessageW(window_, WM_COMMAND, 40001, 0);
    EXPECT_EQ(CallsOf({"OnCommand"}), (std::vector<std::string>{"OnCommand 21", "OnCommand 23"}));
}

// Follows a handover in both directions. The player is suspended before the frame on the way out
// and resumed after it on the way back, and input sent in between leaves no trace in the record.
TEST_F(HostWindowTest, AScreenHandOverBlocksInputUntilTheScreenComesBack)
{
    StartWindowed(osmOverlay);
    SendMessageW(window_, WM_HAND_OVER_SCREEN, 0, 0);
    EXPECT_TRUE(host_->InputBlocked());
    EXPECT_TRUE(IsIconic(window_));
    SendMessageW(window_, WM_POWER_BUTTON, 0, 0);
    SendMessageW(window_, WM_SHOW_HOME, 0, 0);
    // Preset to TRUE so that the FALSE checked below must have been written by the blocked
    // dispatch.
    BOOL handled = TRUE;
    host_->DispatchVmsg(vmsgWindows, &handled);
    EXPECT_FALSE(handled);
    // A maximise ends the block first, then makes the window full screen.
    SendMessageW(window_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_FALSE(host_->InputBlocked());
    EXPECT_FALSE(IsIconic(window_));
    // "OnCommand" is in the filter although none is expected: the power button, the home request
    // and the window command sent during the block would otherwise go unnoticed. The one
    // "SetFullScreen 1" belongs to the maximise.
    EXPECT_EQ(
        CallsOf({"PlayerSuspend", "SuspendResume", "PlayerResume", "EnableRendering", "OnCommand", "SetFullScreen"}),
        (std::vector<std::string>{"PlayerSuspend", "SuspendResume 0", "SuspendResume 1", "PlayerResume 0",
                                  "EnableRendering", "SetFullScreen 1"}))
        << AllCalls(Calls());
    // The screen given back twice changes nothing.
    std::remove(RecordPath().c_str());
    // The maximise has already ended the block, so this second return finds nothing to undo. It
    // must not resume the player again, and the unfiltered record has to stay empty.
    SendMessageW(window_, WM_SCREEN_BACK, 0, 0);
    EXPECT_TRUE(Calls().empty()) << AllCalls(Calls());
}

// The normal rectangle is the one the window had before it went full screen, not the last one it
// was given.
TEST_F(HostWindowTest, LeavingFullScreenRestoresTheNormalRectangle)
{
    StartWindowed(osmOverlay);
    RECT normal{};
    ASSERT_TRUE(GetWindowRect(window_, &normal));
    SendMessageW(window_, WM_SYSCOMMAND, SC_DEFAULT, 0);
    EXPECT_EQ(CallsOf({"SetFullScreen"}), std::vector<std::string>{"SetFullScreen 1"});
    // Moves the window while it is full screen. If the host took this rectangle for the normal
    // one, the restore below would end at 800 x 600 instead of the rectangle read at the start.
    SetWindowPos(window_, nullptr, 0, 0, 800, 600, SWP_NOZORDER);
    SendMessageW(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(CallsOf({"SetFullScreen"}), (std::vector<std::string>{"SetFullScreen 1", "SetFullScreen 0"}));
    RECT restored{};
    ASSERT_TRUE(GetWindowRect(window_, &restored));
    EXPECT_EQ(restored.left, normal.left);
    EXPECT_EQ(restored.top, normal.top);
    EXPECT_EQ(restored.right, normal.right);
    EXPECT_EQ(restored.bottom, normal.bottom);
}

// The path travels as a global atom, as it would from another process. A path that is a mount
// point in the drive table is played as a drive, with or without its closing slash, and other text
// is passed on unchanged, double spaces and web addresses included.
TEST_F(HostWindowTest, PlayRequestsNameAPathOrADrive)
{
    Start(osmOverlay);
    const struct {
        std::string text;
        std::string call;
    } cases[] = {
        {"/tmp/a  song.mp3", "PlayPath /tmp/a  song.mp3 1"},
        {SharePath(), "PlayDriveLetter " + SharePath()},
        {SharePath() + "/", "PlayDriveLetter " + SharePath()},
        {"http://127.0.0.1/stream", "PlayPath http://127.0.0.1/stream 1"},
    };
    for (const auto& test : cases) {
        std::remove(RecordPath().c_str());
        const ATOM atom = GlobalAddAtomW(Utf8ToWide(test.text).c_str());
        // The message is sent and not posted, so the host has read the text before the atom is
        // deleted on the next line.
        SendMessageW(window_, WM_PLAY_ATOM, atom, 0);
        GlobalDeleteAtom(atom);
        EXPECT_EQ(Calls(), std::vector<std::string>{test.call});
    }
    std::remove(RecordPath().c_str());
    // Atom 0 names no text, so the request must be dropped without a call.
    SendMessageW(window_, WM_PLAY_ATOM, 0, 0);
    EXPECT_TRUE(Calls().empty());
}

// The broadcast names the mount point itself, in dbcv_mountpoint, in place of a drive letter.
// Arrival and removal reach the player as two different calls with the same path.
TEST_F(HostWindowTest, DrivesThatComeAndGoReachThePlayer)
{
    Start(osmOverlay);
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof(volume);
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    volume.dbcv_kind = DriveKind::CdRom;
    wcscpy(volume.dbcv_mountpoint, L"/media/disc");
    EXPECT_EQ(SendMessageW(window_, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume)), 1);
    EXPECT_EQ(SendMessageW(window_, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volume)), 1);
    // The device messages are answered at once with 1, but the player is told through a message
    // the host queues, so nothing is recorded until the queue runs.
    Pump();
    EXPECT_EQ(CallsOf({"OnDriveInserted", "OnDriveMediaChanged"}),
              (std::vector<std::string>{"OnDriveInserted /media/disc", "OnDriveMediaChanged /media/disc"}));
}

TEST_F(HostWindowTest, AnAudioCdReachesThePlayerByItsDeviceNode)
{
    // An audio CD is never mounted: the watch sees it at the drive's next look and the
    // player is told the drive's device node.
    test_support::TemporaryFolder driveFolder("host-optical");
    SimulatedOpticalDrive drive(driveFolder.Path());
    const DriveSources sources = drive.Sources();
    // Starting with the drive still empty makes the later insertion a change that the watch has to
    // notice. The simulated sources take the place of the fixture's mount table.
    Start(osmOverlay, &sources);
    const test_support::CdImage image = test_support::MakeCdImage(install_.Path(), "audio", {150});
    ASSERT_FALSE(image.cuePath.empty());
    ASSERT_TRUE(drive.Insert(image.cuePath));
    const std::vector<std::string> arrived{"OnDriveInserted " + drive.DeviceNode()};
    // The watch looks at the drive at its own pace, so messages are pumped until the call shows
    // up. The 30 seconds only bound a run that would fail.
    ASSERT_TRUE(
        test_support::PumpUntil([&] { return CallsOf({"OnDriveInserted"}) == arrived; }, std::chrono::seconds(30)));
    ASSERT_TRUE(drive.Eject());
    ASSERT_TRUE(test_support::PumpUntil(
        [&] {
            return CallsOf({"OnDriveMediaChanged"})
                == std::vector<std::string>{"OnDriveMediaChanged " + drive.DeviceNode()};
        },
        std::chrono::seconds(30)));
}

// The arrival is left in the queue on purpose: the window goes before a pump could deliver it.
// TearDown calls DestroyWindow a second time, so that call has to cope with a window already gone.
TEST_F(HostWindowTest, ADriveNoticeStillQueuedWhenTheWindowGoesIsFreed)
{
    // The leak check at exit finds the notice's string if the window drops it unfreed.
    Start(osmOverlay);
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof(volume);
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    wcscpy(volume.dbcv_mountpoint, L"/media/stick");
    EXPECT_EQ(SendMessageW(window_, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume)), 1);
    host_->DestroyWindow();
    MSG message;
    // The null window makes the search cover the whole thread queue, so a notice left behind
    // without its window would be found too.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_DRIVE_ARRIVED, WM_DRIVE_REMOVED, PM_REMOVE));
    EXPECT_TRUE(CallsOf({"OnDriveInserted"}).empty());
}

// Checks the order of calls around a power change, and that the end of the session goes through
// the same steps as a suspend.
TEST_F(HostWindowTest, SuspendAndResumeRunInOrder)
{
    Start(osmOverlay);
    EXPECT_EQ(SendMessageW(window_, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), 1);
    EXPECT_EQ(SendMessageW(window_, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0), 1);
    // Other power events are the default procedure's.
    EXPECT_EQ(SendMessageW(window_, WM_POWERBROADCAST, 10, 0), 0);
    EXPECT_EQ(SendMessageW(window_, WM_QUERYENDSESSION, 0, 0), 1);
    // The list reads in three runs. The suspend gives PlayerSuspend, LockParentalControl and
    // GetAppObject; the resume gives GetAppObject to EnableRendering; the end of the session
    // repeats the first three. The event 10 in between adds nothing.
    EXPECT_EQ(CallsOf({"PlayerSuspend", "LockParentalControl", "GetAppObject", "PlayerResume", "OnPowerResume",
                       "EnableRendering"}),
              (std::vector<std::string>{"PlayerSuspend", "LockParentalControl", "GetAppObject", "GetAppObject",
                                        "PlayerResume 0", "OnPowerResume", "EnableRendering", "PlayerSuspend",
                                        "LockParentalControl", "GetAppObject"}));
}

// A learned code of the "Play" button.
void WriteLearnedCodes()
{
    // Goes to the common data folder, while the maps go to the install folder. It gives "Play" a
    // code but no command, so the button still needs its vmsgPlay from the installed remote.xml.
    // It must be written before Start.
    std::ofstream(WideToUtf8(GetCommonDataFolder()) + "remote.xml")
        << R"(<buttons><button name="Play"><code>01 02 03 04 05 06</code></button></buttons>)";
}

// A posted receiver code, as the receivers post it.
void PostCode(HWND window, const wchar_t* code, LPARAM repeat)
{
    // The string's ownership passes to the host with the message: it travels in wParam as a BSTR,
    // and whoever takes the message out of the queue frees it. A nonzero lParam marks a repeat
    // from a held button.
    ASSERT_TRUE(PostMessageW(window, WM_REMOTE_CODE, reinterpret_cast<WPARAM>(SysAllocString(code)), repeat));
}

// Follows input through both maps: keyboard.xml turns a key or application command into a button
// name, and remote.xml turns that name into a command. Characters are offered to the frame first,
// and a digit or # that it refuses becomes a command.
TEST_F(HostWindowTest, KeysCharactersCommandsAndButtonsBecomeCommands)
{
    WriteInputMaps(install_);
    WriteLearnedCodes();
    Start(osmOverlay);
    struct Case {
        const char* what;
        std::vector<int> held;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool frameTakesCharacters;
        std::vector<std::string> calls;
    };
    // With both modifiers held, F5 resolves to "ShiftF5" and so to vmsgLeft, recorded as 2, and
    // not to "CtrlF5", which would give 3. Ctrl+C, Ctrl+V and Ctrl+X come as the control
    // characters 3, 22 and 24, and show no OnChar. The application command 14 sits in the high
    // word of lParam, hence the shift.
    const Case cases[] = {
        {"Up", {}, WM_KEYDOWN, 0x26, 0, false, {"OnCommand 4"}},
        {"Shift wins over Ctrl", {VK_LSHIFT, VK_LCONTROL}, WM_KEYDOWN, 0x74, 0, false, {"OnCommand 2"}},
        {"Ctrl alone", {VK_RCONTROL}, WM_KEYDOWN, 0x74, 0, false, {"OnCommand 3"}},
        {"a key without a mapping", {}, WM_KEYDOWN, 0x75, 0, false, {}},
        {"a system key with Alt", {VK_LMENU}, WM_SYSKEYDOWN, 0x73, 0, false, {"OnCommand 5"}},
        {"play/pause", {}, WM_APPCOMMAND, 0, 14 << 16, false, {"OnCommand 22"}},
        {"Ctrl+C straight to the frame", {}, WM_CHAR, 3, 0, false, {"OnCommand 57"}},
        {"Ctrl+V", {}, WM_CHAR, 22, 0, false, {"OnCommand 59"}},
        {"Ctrl+X", {}, WM_CHAR, 24, 0, false, {"OnCommand 58"}},
        {"a digit the frame takes", {}, WM_CHAR, '3', 0, true, {"OnChar 51"}},
        {"a digit the frame refuses", {}, WM_CHAR, '3', 0, false, {"OnChar 51", "OnCommand 14"}},
        {"# refused", {}, WM_CHAR, '#', 0, false, {"OnChar 35", "OnCommand 87"}},
        {"another character", {}, WM_CHAR, 'a', 0, false, {"OnChar 97"}},
        {"an Xcard button", {}, WM_XCARD_BUTTON, 7, 0, false, {"OnCommand 7"}},
        {"an Xcard button without a mapping", {}, WM_XCARD_BUTTON, 0, 0, false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::remove(RecordPath().c_str());
        for (const int key : test.held)
            SetKeyStateForTest(key, true);
        frame_->TakeCharacters(test.frameTakesCharacters);
        SendMessageW(window_, test.message, test.wParam, test.lParam);
        // Lets the keys go again before the next case, which may expect no modifier.
        for (const int key : test.held)
            SetKeyStateForTest(key, false);
        EXPECT_EQ(CallsOf({"OnCommand", "OnChar"}), test.calls);
    }

    // A learned code acts when new; a repeat is dropped, and an unknown code does nothing.
    std::remove(RecordPath().c_str());
    PostCode(window_, L"01 02 03 04 05 06", 0);
    PostCode(window_, L"01 02 03 04 05 06", 1);
    PostCode(window_, L"FF FF FF FF FF FF", 0);
    // The codes were posted, so they are handled only here, in the order they were posted.
    Pump();
    EXPECT_EQ(CallsOf({"OnCommand"}), (std::vector<std::string>{"OnCommand 21"}));

    // Shift+F10 asks for the context menu.
    SetKeyStateForTest(VK_LSHIFT, true);
    SendMessageW(window_, WM_SYSKEYDOWN, 0x79, 0);
    SetKeyStateForTest(VK_LSHIFT, false);
    MSG menu;
    ASSERT_TRUE(PeekMessageW(&menu, window_, WM_TRAY_NOTIFY, WM_TRAY_NOTIFY, PM_REMOVE));
    // 0x205 is WM_RBUTTONUP: the keyboard request takes the same path as a right click on the tray
    // icon.
    EXPECT_EQ(menu.lParam, 0x205);

    // While another program has the screen nothing is delivered.
    SendMessageW(window_, WM_HAND_OVER_SCREEN, 0, 0);
    std::remove(RecordPath().c_str());
    // Sends the whole table again. Cases that gave commands above must now give none, and the
    // posted code that follows must be dropped as well.
    for (const Case& test : cases)
        SendMessageW(window_, test.message, test.wParam, test.lParam);
    PostCode(window_, L"01 02 03 04 05 06", 0);
    Pump();
    EXPECT_EQ(CallsOf({"OnCommand", "OnChar"}), std::vector<std::string>{});

    // Codes still queued when the window goes are freed with it.
    PostCode(window_, L"01 02 03 04 05 06", 0);
}

// With the shipped maps a digit typed on the keyboard reaches the pages once: as its
// character, offered to text entry first and then as the digit's command.
TEST_F(HostWindowTest, ATypedDigitArrivesOnceWithTheShippedMaps)
{
    // Overwriting is needed because SetUp has already put a small remote.xml of its own into the
    // install folder.
    for (const std::string map : {"keyboard.xml", "remote.xml"})
        std::filesystem::copy_file(LUMARO_SOURCE_DIR "/" + map, install_.File(map),
                                   std::filesystem::copy_options::overwrite_existing);
    Start(osmOverlay);
    struct Case {
        const char* what;
        WPARAM key;
        bool frameTakesCharacters;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a digit key", '1', false, {"OnChar 49", "OnCommand 12"}},
        {"a digit key that text entry takes", '1', true, {"OnChar 49"}},
        {"a digit of the number pad", 0x61, false, {"OnChar 49", "OnCommand 12"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::remove(RecordPath().c_str());
        frame_->TakeCharacters(test.frameTakesCharacters);
        // What the screen layer gives for the key: the key, then its character.
        SendMessageW(window_, WM_KEYDOWN, test.key, 0);
        SendMessageW(window_, WM_CHAR, L'1', 0);
        // If the shipped maps also gave the digit key a command, an "OnCommand 12" would come
        // before the "OnChar 49" and the digit would act twice. 0x61 is the virtual key of the
        // number pad's 1 and must behave the same.
        EXPECT_EQ(CallsOf({"OnCommand", "OnChar"}), test.calls);
    }
}

// A page's learning callback: records each code, and may stop learning from inside.
class LearningCallback final : public IDispatch {
public:
    // Stands in for a script function handed over by a page. It starts with one reference, held by
    // its creator, who releases it after StartLearning; from then on it lives as long as the host
    // keeps its own reference.
    LearningCallback(HostWindow& host, bool stopInside) : host_(host), stopInside_(stopInside) {}
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        // Offers no other interface, not even its own, so the host has to call it through the
        // pointer it was given.
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        // The count is copied first because the member is gone after the delete.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispId, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                   UINT*) override
    {
        // Accepts just the call a page's function expects: the default member, invoked as a method
        // with a single string. Anything else would leave the learned text short and fail the
        // comparison.
        if (dispId != 0 || flags != DISPATCH_METHOD || parameters->cArgs != 1 || parameters->rgvarg[0].vt != VT_BSTR)
            return E_INVALIDARG;
        (*codes_) += WideToUtf8(BstrView(parameters->rgvarg[0].bstrVal)) + ";";
        // This makes the host drop its reference while the call is still running, so the host must
        // hold another one until Invoke returns.
        if (stopInside_)
            host_.StopLearning();
        return S_OK;
    }
    // Must be called before the first code arrives, because Invoke writes through this pointer
    // without checking it. The string has to outlive the learning.
    void RecordInto(std::string* codes) { codes_ = codes; }

private:
    HostWindow& host_;
    bool stopInside_;
    ULONG references_ = 1;
    std::string* codes_ = nullptr;
};

// While a callback is set, receiver codes go to it and not to the input maps. How many presses
// complete a code depends on the receiver chosen.
TEST_F(HostWindowTest, LearningHandsCodesToThePage)
{
    WriteInputMaps(install_);
    WriteLearnedCodes();
    Start(osmOverlay);
    struct Case {
        const char* what;
        int receiver;
        std::vector<const wchar_t*> codes;
        std::string learned;
    };
    // For receiver 1, A is replaced by the differing B, and the second B completes the pair. Four
    // times A gives two completed codes, because the count starts again after each pair. Receiver
    // -1 passes on the three presses as they come.
    const Case cases[] = {
        {"the serial receiver needs a code twice in a row", 1, {L"A", L"B", L"B"}, "B;"},
        {"and a third press starts a new pair", 1, {L"A", L"A", L"A", L"A"}, "A;A;"},
        {"any other receiver completes at once", -1, {L"A", L"B", L"B"}, "A;B;B;"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The serial receiver is chosen on a port that does not exist: it stays closed.
        ASSERT_EQ(settings_test::WriteString(HKEY_CURRENT_USER, L"COM1Device", L"/nonexistent/ttyS0"), ERROR_SUCCESS);
        host_->SelectRemoteReceiver(test.receiver);
        EXPECT_EQ(host_->RemoteReceiverType(), test.receiver);
        std::string learned;
        auto* callback = new LearningCallback(*host_, false);
        callback->RecordInto(&learned);
        host_->StartLearning(callback);
        // The host has to have taken its own reference in StartLearning, or the callback would be
        // gone before the first code.
        callback->Release();
        std::remove(RecordPath().c_str());
        for (const wchar_t* code : test.codes)
            PostCode(window_, code, 0);
        Pump();
        EXPECT_EQ(learned, test.learned);
        // Learned codes are not carried out.
        EXPECT_EQ(CallsOf({"OnCommand"}), std::vector<std::string>{});
        // Ends the learning before `learned` leaves its scope, since the callback writes into that
        // string.
        host_->StopLearning();
    }

    // A callback that stops learning from inside is kept alive for its own call; the
    // codes after it act again.
    host_->SelectRemoteReceiver(-1);
    std::string learned;
    auto* callback = new LearningCallback(*host_, true);
    callback->RecordInto(&learned);
    host_->StartLearning(callback);
    callback->Release();
    // The first code is learned and stops the learning from inside. The second is the same code in
    // the same queue, and it must already act as "Play", recorded as command 21.
    PostCode(window_, L"01 02 03 04 05 06", 0);
    PostCode(window_, L"01 02 03 04 05 06", 0);
    Pump();
    EXPECT_EQ(learned, "01 02 03 04 05 06;");
    EXPECT_EQ(CallsOf({"OnCommand"}), (std::vector<std::string>{"OnCommand 21"}));
}

TEST_F(HostWindowTest, TheRemoteSettingChoosesTheReceiver)
{
    Start(osmOverlay);
    // Type 0 is the Xcard remote's receiver object, which nothing registers here.
    EXPECT_EQ(host_->RemoteReceiverType(), 0);
    // The list ends with 0, so the suspend and resume below must come back to type 0 and not to
    // the 2 tried before it.
    for (const DWORD type : {3u, 1u, 2u, 0u}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(settings_test::WriteString(HKEY_CURRENT_USER, L"COM1Device", L"/nonexistent/ttyS0"), ERROR_SUCCESS);
        ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"Remote", type), ERROR_SUCCESS);
        EXPECT_EQ(host_->RemoteChanged(), S_OK);
        // The type is kept even when nothing could be opened.
        EXPECT_EQ(host_->RemoteReceiverType(), static_cast<int>(type));
    }
    // Suspend closes the receiver and resume opens the same type again.
    SendMessageW(window_, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
    // -1 stands for no receiver. The type to reopen has to be kept elsewhere during the suspend,
    // or the resume could not return to it.
    EXPECT_EQ(host_->RemoteReceiverType(), -1);
    SendMessageW(window_, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    EXPECT_EQ(host_->RemoteReceiverType(), 0);
}

// lircd as far as its clients see it: a listening socket that sends button lines.
class FakeLircd {
public:
    // Listens from its construction, so it has to exist before Start for the host's first
    // connection to succeed. The setup is in Listen because a gtest ASSERT returns from its
    // function and cannot be used in a constructor.
    explicit FakeLircd(std::string path) : path_(std::move(path)) { Listen(); }
    ~FakeLircd() { Stop(); }

    void Listen()
    {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and one byte is left out of the copy, so the path stays
        // terminated. A path too long for sun_path is cut off.
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(listen(listener_, 4), 0);
    }
    // Takes the connection the program made (it connects without waiting for this),
    // `pump` delivering the program's messages meanwhile. The limit only ends a wait
    // that would never succeed.
    bool Accept(const std::function<void()>& pump)
    {
        pollfd ready{listener_, POLLIN, 0};
        // Polls without waiting and pumps between the looks, since host and test share this thread
        // and a blocking accept would stop the host's messages. 12000 steps of 5 ms allow about a
        // minute.
        for (int step = 0; step < 12000 && poll(&ready, 1, 0) != 1; ++step) {
            pump();
            Sleep(5);
        }
        if ((ready.revents & POLLIN) == 0)
            return false;
        client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }
    // Whether a connection waits to be taken now.
    bool HasCaller()
    {
        pollfd ready{listener_, POLLIN, 0};
        return poll(&ready, 1, 0) == 1;
    }
    // Stops listening and hangs up; true once the program closed its end, which it does
    // when it has seen lircd go (and armed its retry).
    bool StopAndAwaitTheProgramLeaving(const std::function<void()>& pump)
    {
        // The socket file goes before the client is told, so that a quick new attempt by the
        // program finds nothing to connect to.
        close(listener_);
        listener_ = -1;
        unlink(path_.c_str());
        // Closes just the sending side: the program reads the end of the stream, while this end
        // can still see it hang up.
        shutdown(client_, SHUT_WR);
        bool left = false;
        for (int step = 0; step < 12000 && !left; ++step) {
            pump();
            char byte;
            // recv gives 0 once the other side has closed. While the connection is open and silent
            // it gives -1, and the loop goes on.
            left = recv(client_, &byte, 1, MSG_DONTWAIT) == 0;
            if (!left)
                Sleep(5);
        }
        Stop();
        return left;
    }
    void Send(const std::string& button)
    {
        // A line as lircd sends it: code, repeat count, button name, remote name. The repeat count
        // stays 00 even for the held button below, so the host has to recognise those repeats by
        // time.
        const std::string line = "000000037ff07bef 00 " + button + " devinput\n";
        ASSERT_EQ(write(client_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    void Stop()
    {
        // The -1 marks make a second Stop harmless: the destructor runs it again after
        // StopAndAwaitTheProgramLeaving, which calls it itself.
        if (client_ >= 0)
            close(client_);
        if (listener_ >= 0)
            close(listener_);
        client_ = listener_ = -1;
        // A socket file left behind would make the next bind on the same path fail.
        unlink(path_.c_str());
    }

private:
    std::string path_;
    int listener_ = -1;
    int client_ = -1;
};

// Runs the remote over a real socket but with a clock moved by hand, so the limits for repeats and
// for connecting again can be met exactly.
TEST_F(HostWindowTest, TheMediaRemoteComesThroughLircd)
{
    WriteInputMaps(install_);
    // Replaces the keyboard map just written, adding an entry of type "remote" and one for the
    // play command. The button maps from WriteInputMaps stay in use.
    std::ofstream(install_.File("keyboard.xml")) << R"(<keys>
  <key name="VK_UP" type="vk" mapto="Up"/>
  <key name="DVD Menu" type="remote" mapto="Ok"/>
  <key name="MEDIA_PLAY" type="appcmd" mapto="Play"/>
</keys>)";
    ManualClock clock;
    // Set before Start, so that the timers the host creates run on this clock.
    SetCurrentClock(&clock);
    // The host's timers run on the clock: the host goes before it, also when an assertion
    // ends the case early.
    const std::unique_ptr<ManualClock, std::function<void(ManualClock*)>> hostBeforeClock(&clock, [this](ManualClock*) {
        // Runs when the test's scope ends, after `lircd` is destroyed and before `clock` is. The
        // fixture's TearDown then finds no host and only restores the settings record.
        TearDown();
        host_.reset();
        SetCurrentClock(nullptr);
    });
    FakeLircd lircd(runtime_.Path() + "lircd");
    Start(osmOverlay);
    ASSERT_TRUE(lircd.Accept([&] { Pump(); }));
    // Delivers messages until the frame saw `count` calls, or a while passed.
    const auto callsAfter = [&](std::size_t count) {
        // Waits up to 400 steps of 5 ms, about 2 seconds, for the calls to come through the
        // socket. The last pump after the loop picks up surplus calls, which would then fail the
        // comparison.
        for (int tries = 0; tries < 400 && CallsOf({"OnCommand", "OnChar"}).size() < count; ++tries) {
            Pump();
            Sleep(5);
        }
        Pump();
        return CallsOf({"OnCommand", "OnChar"});
    };
    struct Case {
        const char* button;
        bool frameTakesCharacters;
        std::vector<std::string> calls;
    };
    // The same digit takes two ways: KEY_NUMERIC_3 becomes command 14 even though the frame takes
    // characters, while KEY_3 is a typed character and stops at OnChar 51. KEY_DVD reaches
    // vmsgSelect, recorded as 7, through the "DVD Menu" entry and the button "Ok".
    const Case cases[] = {
        {"KEY_UP", false, {"OnCommand 4"}},        {"KEY_DVD", false, {"OnCommand 7"}},
        {"KEY_NUMERIC_3", true, {"OnCommand 14"}}, {"KEY_3", true, {"OnChar 51"}},
        {"KEY_PLAY", false, {"OnCommand 21"}},     {"KEY_NUMERIC_POUND", false, {"OnChar 35", "OnCommand 87"}},
        {"KEY_UNKNOWN_TO_US", false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.button);
        std::remove(RecordPath().c_str());
        frame_->TakeCharacters(test.frameTakesCharacters);
        lircd.Send(test.button);
        // For a button without calls it waits for one that must not come, so the whole wait passes
        // before the empty result counts.
        EXPECT_EQ(callsAfter(test.calls.empty() ? 1 : test.calls.size()), test.calls);
        // Moves well past the time in which a press would be dropped as a repeat.
        clock.Advance(1000);
    }

    // Held: a repeat 50 ms after the accepted press is dropped, one 100 ms after it acts.
    std::remove(RecordPath().c_str());
    lircd.Send("KEY_UP");
    EXPECT_EQ(callsAfter(1).size(), 1u);
    clock.Advance(50);
    lircd.Send("KEY_UP");
    // Asks for two calls and has to find one: the second press must stay dropped for the whole
    // wait.
    EXPECT_EQ(callsAfter(2).size(), 1u);
    // This press comes 50 ms after the dropped one but 100 ms after the accepted one, and it acts.
    // The time therefore counts from the last accepted press; counted from the last press
    // received, a held button would never repeat.
    clock.Advance(50);
    lircd.Send("KEY_UP");
    EXPECT_EQ(callsAfter(2).size(), 2u);

    // lircd stopped and started again: the program connects again once 5 s passed.
    ASSERT_TRUE(lircd.StopAndAwaitTheProgramLeaving([&] { Pump(); }));
    // Listening again before the clock moves makes an attempt that comes too early visible as a
    // waiting caller.
    lircd.Listen();
    clock.Advance(4000);
    Pump();
    EXPECT_FALSE(lircd.HasCaller()) << "no try before 5 s";
    // Together with the 4000 above this makes the 5 seconds, at which the retry falls due.
    clock.Advance(1000);
    ASSERT_TRUE(lircd.Accept([&] { Pump(); }));
    std::remove(RecordPath().c_str());
    lircd.Send("KEY_UP");
    EXPECT_EQ(callsAfter(1), (std::vector<std::string>{"OnCommand 4"}));
}

// The Xcard remote's receiver as the tests install it: its events go to the one sink
// advised, and the test fires them.
struct ITestXcardReceiver : IUnknown {
    static constexpr GUID Iid = IID_XcardRemoteReceiver;
};

// Plays the receiver, its connection point container and its connection point in one object. The
// host creates it through the registered class factory, so the test reaches it through `current`,
// which is null again once the last reference is released.
class TestXcardReceiver final : public ComObject<ITestXcardReceiver, IConnectionPointContainer, IConnectionPoint> {
public:
    TestXcardReceiver() { current = this; }
    ~TestXcardReceiver() override { current = nullptr; }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override
    {
        if (iid != IXcardRemoteEvents::Iid)
            return CONNECT_E_NOCONNECTION;
        *point = this;
        // The pointer handed out is a reference of the caller's own, even though it is the same
        // object.
        AddRef();
        return S_OK;
    }
    HRESULT GetConnectionInterface(IID* iid) override
    {
        *iid = IXcardRemoteEvents::Iid;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        *container = this;
        AddRef();
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override
    {
        // A sink without the events interface is refused. One that has it is kept in sink_ as an
        // IDispatch, which Fire calls.
        if (FAILED(sink->QueryInterface(IXcardRemoteEvents::Iid, reinterpret_cast<void**>(sink_.GetAddressOf()))))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = 7;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        // The cookie must be the 7 given out by Advise, and a second Unadvise fails because the
        // sink is already gone.
        if (cookie != 7 || !sink_)
            return CONNECT_E_NOCONNECTION;
        sink_.Reset();
        return S_OK;
    }
    HRESULT EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    // The receiver's button event, with the code as its one argument.
    HRESULT Fire(LONG code)
    {
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_I4;
        argument.lVal = code;
        DISPPARAMS parameters{&argument, nullptr, 1, 0};
        // Calls member 1 of the events with the one argument. Without an advised sink it gives
        // E_FAIL, so a lost connection shows in the test's check of the result.
        return sink_ ? sink_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr) : E_FAIL;
    }
    bool Advised() const { return static_cast<bool>(sink_); }

    static inline TestXcardReceiver* current = nullptr;

private:
    ComPtr<IDispatch> sink_;
};

// Follows a button from the receiver's event through xcardremote.xml and remote.xml to a command,
// and then checks that the object is released when another receiver is chosen.
TEST_F(HostWindowTest, TheXcardRemotesReceiverSendsItsButtons)
{
    WriteInputMaps(install_);
    std::ofstream(install_.File("xcardremote.xml"))
        << R"(<buttons><button name="SEL" mapto="Ok"/><button name="7" mapto="Play"/>)"
           R"(<button name="Right" mapto="CtrlF5"/></buttons>)";
    const ComPtr<ClassFactory<TestXcardReceiver>> factory = MakeComObject<ClassFactory<TestXcardReceiver>>();
    DWORD registration = 0;
    // The class must be registered before Start, because the host creates its receiver there. The
    // earlier tests without this registration get type 0 with no object behind it.
    ASSERT_EQ(CoRegisterClassObject(CLSID_XcardRemoteReceiver, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &registration),
              S_OK);
    Start(osmOverlay);
    ASSERT_NE(TestXcardReceiver::current, nullptr);
    ASSERT_TRUE(TestXcardReceiver::current->Advised());
    struct Case {
        LONG code;
        std::vector<std::string> calls;
    };
    // 13 is the button "7", mapped to "Play" and so to 21; 146 is "SEL", through "Ok" to 7; 190 is
    // "Right", through "CtrlF5" to 3. 144 and 170 have no entry in the map: the event still
    // succeeds and nothing is carried out.
    const Case cases[] = {
        {13, {"OnCommand 21"}}, {146, {"OnCommand 7"}}, {190, {"OnCommand 3"}}, {144, {}}, {170, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.code);
        std::remove(RecordPath().c_str());
        EXPECT_EQ(TestXcardReceiver::current->Fire(test.code), S_OK);
        Pump();
        EXPECT_EQ(CallsOf({"OnCommand"}), test.calls);
    }
    // Another receiver type lets the object go.
    host_->SelectRemoteReceiver(3);
    // Null means that the destructor ran, so the host has released its last reference and not
    // merely unadvised its sink.
    EXPECT_EQ(TestXcardReceiver::current, nullptr);
    EXPECT_EQ(CoRevokeClassObject(registration), S_OK);
}

TEST_F(HostWindowTest, TheDesktopsOtherMessages)
{
    Start(osmOverlay);
    const UINT queryCancel = RegisterWindowMessageW(L"QueryCancelAutoPlay");
    // A blank CD is left to AutoPlay; music is taken.
    EXPECT_EQ(SendMessageW(window_, queryCancel, 0, 0x10), 0);
    // A nonzero answer cancels the desktop's AutoPlay. AllowAutoPlay below gives the same
    // decisions the other way: S_OK lets it run, S_FALSE refuses it.
    EXPECT_EQ(SendMessageW(window_, queryCancel, 0, 0x8), 0x8);
    EXPECT_EQ(host_->AllowAutoPlay(L"/media/disc", 0x10, L"", 0), S_OK);
    EXPECT_EQ(host_->AllowAutoPlay(L"/media/disc", 0x8, L"", 0), S_FALSE);
    // The frame's grip threshold is 1000.
    EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, ScreenPoint(600, 500)), HTBOTTOMRIGHT);
    EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, ScreenPoint(100, 100)), HTCLIENT);
    EXPECT_EQ(SendMessageW(window_, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
    std::remove(RecordPath().c_str());
    // The wheel's turn is a signed number in the high word. The WORD cast keeps the bits of -240,
    // and the host must read them back as signed, or 65296 would be recorded.
    EXPECT_EQ(SendMessageW(window_, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-240)) << 16, 0), 0);
    EXPECT_EQ(SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, ScreenPoint(5, 6)), 1);
    // The click is passed on with its parameters unchanged: 513 is WM_LBUTTONDOWN, 1 is
    // MK_LBUTTON, and 393221 is the point (5, 6).
    EXPECT_EQ(CallsOf({"OnMouseWheel", "SendToWindow"}),
              (std::vector<std::string>{"OnMouseWheel -240", "SendToWindow 513 1 393221"}));
    // Sizing from the left edge keeps the right one.
    RECT dragged{300, 100, 800, 580};
    // The rectangle is 500 wide and must be at least 640, so the left edge moves to 800 - 640 =
    // 160. The host corrects it in place through lParam.
    SendMessageW(window_, WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&dragged));
    EXPECT_EQ(dragged.left, 160);
    EXPECT_EQ(dragged.right, 800);
}

// The desktop's AutoPlay item list of a medium, in global memory.
class AutoPlayItems final : public IDataObject {
public:
    // Registering a clipboard format by the same name gives the same number, so this value matches
    // the one the host asks for.
    AutoPlayItems(const std::wstring& parent, const std::vector<std::wstring>& items)
            : list_(BuildIdListArray(parent, items)),
              format_(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Autoplay Enumerated IDList Array")))
    {}

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The object lives on the test's stack, so references are not counted and a release must not
    // delete it. It is valid only until the end of its case.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format->cfFormat != format_ || format->tymed != TYMED_HGLOBAL || format->dwAspect != DVASPECT_CONTENT)
            return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        // Without an object to release, the receiver of the medium frees the memory itself. That
        // is why GetData allocates a new copy at each call.
        medium->pUnkForRelease = nullptr;
        medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, list_.size());
        std::memcpy(GlobalLock(medium->hGlobal), list_.data(), list_.size());
        GlobalUnlock(medium->hGlobal);
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<BYTE> list_;
    CLIPFORMAT format_;
};

// Drops item lists on the host and checks which of them start AutoPlay on a drive. An item counts
// when it is a drive itself or a picture or audio file lying on one.
TEST_F(HostWindowTest, AnAutoPlayDropPlaysTheFirstDriveOrMediaFile)
{
    std::ofstream(install_.File("Suffixes.xml")) << R"(<Suffixes><Suffix name="jpg" type="picture"/>)"
                                                 << R"(<Suffix name="mp3" type="audio"/></Suffixes>)";
    Start(osmOverlay);
    const std::wstring share = Utf8ToWide(SharePath());
    struct Case {
        const char* what;
        std::wstring parent;
        std::vector<std::wstring> items;
        std::vector<std::string> calls;
    };
    // Here `share` is a drive by the fixture's mount table. In the second case notes.txt is passed
    // over and the picture decides, with song.mp3 behind it ignored. The third names the drive as
    // an item of "/", hence the path without its leading slash. In the last, the file is audio,
    // but /nowhere lies on no known drive.
    const Case cases[] = {
        {"documents only", share, {L"a.txt", L"letters/b.doc"}, {}},
        {"a picture first", share, {L"notes.txt", L"DCIM/pic.jpg", L"song.mp3"}, {"AutoPlay " + SharePath() + " 1"}},
        {"the drive itself", L"/", {share.substr(1)}, {"AutoPlay " + SharePath() + " 0"}},
        {"media on no drive", L"/nowhere", {L"song.mp3"}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::remove(RecordPath().c_str());
        AutoPlayItems items(test.parent, test.items);
        DWORD effect = DROPEFFECT_NONE;
        EXPECT_EQ(host_->DragEnter(&items, 0, {0, 0}, &effect), S_OK);
        // The drop is accepted as a copy even for a list without media; what it holds is judged in
        // Drop.
        EXPECT_EQ(effect, DROPEFFECT_COPY);
        EXPECT_EQ(host_->Drop(&items, 0, {0, 0}, &effect), S_OK);
        EXPECT_EQ(Calls(), test.calls);
    }
    IDropTarget* target = nullptr;
    ASSERT_EQ(host_->QueryInterface(IDropTarget::Iid, reinterpret_cast<void**>(&target)), S_OK);
    // The cast matters: an interface base may lie at another address than the host object itself.
    EXPECT_EQ(target, static_cast<IDropTarget*>(host_.get()));
}

TEST(HostWindowSizingTest, TheClientStaysBetweenItsLimits)
{
    struct Case {
        WPARAM edge;
        RECT proposed;
        RECT corrected;
    };
    // The size stays between 640 x 480 and 1024 x 768, and the edge opposite the dragged one keeps
    // its place. For the top left corner, 2000 x 2000 shrinks to 1024 x 768, giving left 2000 -
    // 1024 = 976 and top 2000 - 768 = 1232. For the top edge, a height of 100 grows to 480 and the
    // top becomes 500 - 480 = 20.
    const Case cases[] = {
        {WMSZ_LEFT, {300, 100, 800, 580}, {160, 100, 800, 580}},
        {WMSZ_RIGHT, {300, 100, 800, 580}, {300, 100, 940, 580}},
        {WMSZ_TOPLEFT, {0, 0, 2000, 2000}, {976, 1232, 2000, 2000}},
        {WMSZ_BOTTOMRIGHT, {10, 20, 1500, 1000}, {10, 20, 1034, 788}},
        {WMSZ_TOP, {0, 400, 700, 500}, {0, 20, 700, 500}},
        {WMSZ_BOTTOM, {0, 0, 800, 600}, {0, 0, 800, 600}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.edge);
        RECT rect = test.proposed;
        CorrectSizingRect(test.edge, &rect);
        EXPECT_EQ(rect.left, test.corrected.left);
        EXPECT_EQ(rect.top, test.corrected.top);
        EXPECT_EQ(rect.right, test.corrected.right);
        EXPECT_EQ(rect.bottom, test.corrected.bottom);
    }
}

TEST(HostWindowSizingTest, AStartPlacementComesIntoTheScreen)
{
    const RECT screen{0, 0, 1920, 1080};
    struct Case {
        LONG x;
        LONG y;
        RECT placed;
    };
    // The window of 800 x 600 keeps its size and is moved: 1500 becomes 1920 - 800 = 1120 and 900
    // becomes 1080 - 600 = 480, while negative positions become 0.
    const Case cases[] = {
        {100, 50, {100, 50, 900, 650}},
        {1500, 900, {1120, 480, 1920, 1080}},
        {-300, -20, {0, 0, 800, 600}},
    };
    for (const Case& test : cases) {
        const RECT placed = ClampedPlacement(test.x, test.y, 800, 600, screen);
        EXPECT_EQ(placed.left, test.placed.left);
        EXPECT_EQ(placed.top, test.placed.top);
        EXPECT_EQ(placed.right, test.placed.right);
        EXPECT_EQ(placed.bottom, test.placed.bottom);
    }
    // Uses a second monitor to the right, so its origin has to be added. A start window of 640 x
    // 480 leaves (1920 - 640) / 2 = 640 at the side and (1080 - 480) / 2 = 300 above.
    const RECT centred = CentredStartRect({1920, 0, 3840, 1080});
    EXPECT_EQ(centred.left, 1920 + 640);
    EXPECT_EQ(centred.top, 300);
}

}
