#include <gtest/gtest.h>

#include "Lumaro/shell/ExitMessage.h"
#include "Lumaro/shell/HostMessages.h"
#include "common/ProductKeyValues.h"
#include "common/Settings.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/ShellProcess.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/ProgramRun.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ExitMessageTest, EachResultHasItsTextBoxAndRemedy)
{
    struct Case {
        HRESULT result;
        bool displayFailed;
        bool remote;
        int textId;
        UINT boxType;
        ExitRemedy onYes;
    };
    const Case cases[] = {
        {MakeHResult(0x88880001), false, false, 10005, MB_YESNO, ExitRemedy::OverlayAndRestart},
        {MakeHResult(0x88880002), false, false, 10006, MB_YESNO, ExitRemedy::LeaveXcardAndRestart},
        {MakeHResult(0x88880003), false, false, 10003, MB_OK, ExitRemedy::None},
        {MakeHResult(0x88880004), false, false, 10009, MB_OK, ExitRemedy::None},
        {MakeHResult(0x88880008), false, false, 10010, MB_OK, ExitRemedy::None},
        {MakeHResult(0x88880009), true, true, 10023, MB_OK, ExitRemedy::None},
        {MakeHResult(0x88880007), false, false, 10004, MB_YESNO, ExitRemedy::OverlayAndRestart},
        {E_OUTOFMEMORY, true, false, 10004, MB_YESNO, ExitRemedy::OverlayAndRestart},
        {S_OK, true, false, 10007, MB_YESNO, ExitRemedy::OverlayAndRestart},
        {S_OK, true, true, 10019, MB_YESNO, ExitRemedy::OverlayAndRestart},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.textId);
        const std::optional<ExitMessage> message = ExitMessageFor(test.result, test.displayFailed, test.remote);
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(message->textId, test.textId);
        EXPECT_EQ(message->boxType, test.boxType);
        EXPECT_EQ(message->onYes, test.onYes);
    }
    EXPECT_FALSE(ExitMessageFor(S_OK, false, true).has_value());
}

TEST(MessageBoxTest, WithoutADisplayTheTextGoesToStandardErrorUnanswered)
{
    folder_test::ScopedEnvironment display("DISPLAY", std::nullopt);
    folder_test::ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, L"Start again?", L"Lumaro", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, L"Cannot start.", L"Lumaro", MB_OK), IDCANCEL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lumaro: Start again?\nLumaro: Cannot start.\n");

    SetMessageBoxAnswer(
        [](const std::wstring& text, const std::wstring&, UINT) { return text == L"yes" ? IDYES : IDOK; });
    EXPECT_EQ(MessageBoxW(nullptr, L"yes", L"Lumaro", MB_YESNO), IDYES);
    SetMessageBoxAnswer({});
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& wanted)
{
    for (const std::string& line : lines) {
        if (line == wanted || line.rfind(wanted + " ", 0) == 0)
            return true;
    }
    return false;
}

// Whether the frame was created full screen (1) or not (0).
bool CreatedFullScreen(const std::vector<std::string>& lines, int fullScreen)
{
    const std::string flag = " fullscreen=" + std::to_string(fullScreen) + " ";
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("Create ", 0) == 0 && line.find(flag) != std::string::npos;
    });
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A run of the test host with folders, a runtime folder and a record file of its own.
class HostRun {
public:
    HostRun() { StoreDword(HKEY_CURRENT_USER, L"Profile1DeviceChecked", 1); }

    static void StoreDword(HKEY root, const wchar_t* name, DWORD value)
    {
        ASSERT_EQ(settings_test::WriteDword(root, name, value), ERROR_SUCCESS);
    }
    static std::optional<DWORD> StoredDword(const wchar_t* name)
    {
        DWORD value = 0;
        if (Settings::GetDword(name, 0, &value) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }

    std::unique_ptr<ChildProgram> Start(const std::vector<std::string>& environment,
                                        const std::vector<std::string>& arguments = {}) const
    {
        std::vector<std::string> variables = environment;
        variables.push_back("LUMARO_TEST_RECORD=" + RecordPath());
        // The host window needs no screen unless the run names a display: SDL draws off
        // screen where it would show one.
        if (std::none_of(environment.begin(), environment.end(),
                         [](const std::string& variable) { return variable.rfind("DISPLAY=", 0) == 0; }))
            variables.push_back("SDL_VIDEODRIVER=offscreen");
        return std::make_unique<ChildProgram>(LUMARO_SHELL_TEST_HOST, arguments, variables);
    }

    // Runs the host to its end: its exit code.
    int Run(const std::vector<std::string>& environment, const std::vector<std::string>& arguments = {}) const
    {
        return Start(environment, arguments)->Wait(120s);
    }

    std::string RecordPath() const { return runtime_.Path() + "record.txt"; }
    std::vector<std::string> Record() const { return ReadLines(RecordPath()); }
    void ClearRecord() const { std::remove(RecordPath().c_str()); }

    // Waits until the record holds the line.
    bool AwaitLine(const std::string& line, std::chrono::seconds limit = 60s) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Contains(Record(), line))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    const folder_test::IsolatedFolders& Folders() const { return folders_; }

private:
    folder_test::IsolatedFolders folders_;
    folder_test::TemporaryFolder runtime_;
    folder_test::ScopedEnvironment runtimeVariable_{"LUMARO_RUNTIME_DIR", runtime_.Path()};
};

TEST(HostStartTest, EachFailedStartShowsItsMessage)
{
    struct Case {
        std::vector<std::string> environment;
        DWORD displayMethod;
        std::string message;
    };
    const Case cases[] = {
        {{"LUMARO_TEST_FAIL=Create 88880001"}, 1, "MessageBox 10005 type=4"},
        {{"LUMARO_TEST_FAIL=InitXcardOutput 88880002"}, 2, "MessageBox 10006 type=4"},
        {{"LUMARO_TEST_FAIL=InitMainEngine 88880003"}, 0, "MessageBox 10003 type=0"},
        {{"LUMARO_TEST_FAIL=InitMainEngine 88880004"}, 0, "MessageBox 10009 type=0"},
        {{"LUMARO_TEST_FAIL=InitMainEngine 88880008"}, 0, "MessageBox 10010 type=0"},
        {{"LUMARO_TEST_FAIL=InitMainEngine 88880009"}, 0, "MessageBox 10023 type=0"},
        {{"LUMARO_TEST_FAIL=InitMainEngine 88880007"}, 0, "MessageBox 10004 type=4"},
        {{"LUMARO_TEST_FAIL=PlayerStart 80004005"}, 0, "MessageBox 10004 type=4"},
        {{"LUMARO_TEST_FAIL=CreatePlayer 8007000E"}, 0, "MessageBox 10004 type=4"},
        {{"LUMARO_TEST_DISPLAY_FAILED=1", "LUMARO_TEST_EXIT_ACTION=0"}, 0, "MessageBox 10007 type=4"},
        {{"LUMARO_TEST_DISPLAY_FAILED=1", "LUMARO_TEST_EXIT_ACTION=0", "SSH_CONNECTION=192.0.2.1 50000 192.0.2.2 22"},
         0,
         "MessageBox 10019 type=4"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        HostRun run;
        HostRun::StoreDword(HKEY_CURRENT_USER, L"Profile1DisplayMethod", test.displayMethod);
        ASSERT_EQ(run.Run(test.environment), 0);
        const std::vector<std::string> record = run.Record();
        EXPECT_TRUE(Contains(record, test.message)) << Joined(record);
        EXPECT_EQ(record.back(), "Exit 0");
        // "No" leaves the settings and starts nothing.
        EXPECT_EQ(HostRun::StoredDword(L"Profile1DisplayMethod"), test.displayMethod);
        EXPECT_FALSE(Contains(record, "Run /restart"));
    }
}

TEST(HostStartTest, AFailedStartTellsTheFrameAndPlayerNothingMore)
{
    HostRun run;
    ASSERT_EQ(run.Run({"LUMARO_TEST_FAIL=PlayerStart 80004005"}), 0);
    const std::vector<std::string> expected = {"Run",           "CreateFrame", "CreatePlayer",     "PlayerStart mode=0",
                                               "MarkExiting",   "PlayerStop",  "HasDisplayFailed", "Destroy",
                                               "PlayerDestroy", "Release",     "MessageBox 10004", "Exit 0"};
    // Each call with its first argument.
    std::vector<std::string> calls;
    for (const std::string& line : run.Record())
        calls.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    EXPECT_EQ(calls, expected) << Joined(run.Record());
}

// The player plays through filter graphs of the graph library's classes: the start
// makes them creatable before the player is made.
TEST(HostStartTest, TheStartMakesThePlayersFilterGraphCreatable)
{
    HostRun run;
    ASSERT_EQ(run.Run({"LUMARO_TEST_FAIL=PlayerStart 80004005", "LUMARO_TEST_FILTER_GRAPH=1"}), 0);
    EXPECT_TRUE(Contains(run.Record(), "FilterGraph")) << Joined(run.Record());
}

// Waits until the process blocks SIGINT, the first thing its main does, so that a Ctrl-C
// sent after it waits for the program to read it instead of killing the process.
bool AwaitBlockedInterrupts(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) == 0
                && (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0)
                return true;
        }
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Without a display the interface runs on SDL's offscreen driver, and Ctrl-C ends the
// program as the pages' confirmed close does: a signal that comes during the start is
// kept until the program reads its signals.
TEST(HostStartTest, TheProgramWithoutADisplayRunsUntilCtrlC)
{
    HostRun run;
    ChildProgram program(LUMARO_MAIN_PROGRAM, {}, {}, STDIN_FILENO, STDERR_FILENO);
    ASSERT_TRUE(AwaitBlockedInterrupts(program.Pid(), 30s));
    program.SendSignal(SIGINT);
    const std::string errors = program.ReadOutput(120s);
    ASSERT_EQ(program.Wait(60s), 0) << errors;
    EXPECT_EQ(errors.find("Lumaro: "), std::string::npos) << errors;
}

TEST(HostStartTest, YesSavesTheOverlayAndRestarts)
{
    HostRun run;
    HostRun::StoreDword(HKEY_CURRENT_USER, L"Profile1DisplayMethod", 1);
    ASSERT_EQ(run.Run({"LUMARO_TEST_FAIL=Create 88880001", "LUMARO_TEST_BOX_ANSWER=yes"}), 0);
    EXPECT_EQ(HostRun::StoredDword(L"Profile1DisplayMethod"), 0u);
    EXPECT_TRUE(run.AwaitLine("Run /restart")) << Joined(run.Record());
}

// With several profiles, "Yes" after a failed Xcard output makes the first profile that
// does not use it current (one without a method uses the overlay) and keeps the methods.
TEST(HostStartTest, YesAfterAFailedXcardOutputMovesToTheFirstProfileWithoutIt)
{
    HostRun run;
    HostRun::StoreDword(HKEY_CURRENT_USER, L"MultipleDisplayProfiles", 1);
    HostRun::StoreDword(HKEY_CURRENT_USER, L"Profile1DisplayMethod", 2);
    HostRun::StoreDword(HKEY_CURRENT_USER, L"Profile2DisplayMethod", 2);
    ASSERT_EQ(run.Run({"LUMARO_TEST_FAIL=InitXcardOutput 88880002", "LUMARO_TEST_BOX_ANSWER=yes"}), 0);
    EXPECT_EQ(HostRun::StoredDword(L"DisplayProfile"), 2u);
    EXPECT_EQ(HostRun::StoredDword(L"Profile1DisplayMethod"), 2u);
    EXPECT_EQ(HostRun::StoredDword(L"Profile3DisplayMethod"), std::nullopt);
    EXPECT_TRUE(run.AwaitLine("Run /restart")) << Joined(run.Record());
}

// The Xcard display method finds the simulated board only when the environment asks for
// it; without it the frame's Xcard output finds none.
TEST(HostStartTest, TheStartEntersTheSimulatedXcardBoardOnlyWhenAsked)
{
    for (const bool simulated : {true, false}) {
        SCOPED_TRACE(simulated ? "LUMARO_XCARD_SIMULATION=1" : "no simulation");
        HostRun run;
        HostRun::StoreDword(HKEY_CURRENT_USER, L"Profile1DisplayMethod", 2);
        std::vector<std::string> environment{"LUMARO_TEST_FAIL=InitXcardOutput 88880002"};
        if (simulated)
            environment.push_back("LUMARO_XCARD_SIMULATION=1");
        ASSERT_EQ(run.Run(environment), 0);
        const std::vector<std::string> record = run.Record();
        EXPECT_TRUE(Contains(record, "InitXcardOutput")) << Joined(record);
        EXPECT_EQ(Contains(record, "XcardBoard"), simulated) << Joined(record);
    }
}

TEST(HostStartTest, ARefusedMachineShowsBothMessagesAndEnds)
{
    HostRun run;
    ASSERT_EQ(run.Run({"LUMARO_TEST_REFUSE=1"}), 0);
    EXPECT_EQ(run.Record(),
              (std::vector<std::string>{"Run", "MessageBox 10000 type=0 Lumaro", "MessageBox 10001 type=0 Lumaro",
                                        "Exit 0"}));
}

TEST(HostStartTest, TheFirstStartProbesTheDisplayOnce)
{
    HostRun run;
    ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"Profile1DeviceChecked", 0), ERROR_SUCCESS);
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, L"LumaroLog", 1), ERROR_SUCCESS);
    ASSERT_EQ(run.Run({"LUMARO_TEST_EXIT_ACTION=0"}), 0);
    // Direct3D is stored, unless the renderer is a software one (it draws on no DRM card):
    // the overlay method, the default, stays.
    const std::string log = ReadText(run.Folders().DataFolder() + "Lumaro.log");
    const bool software = log.find("overlay on a software renderer") != std::string::npos;
    EXPECT_EQ(HostRun::StoredDword(L"Profile1DisplayMethod").value_or(0), software ? 0u : 1u);
    EXPECT_EQ(HostRun::StoredDword(L"Profile1DeviceChecked"), 1u);
    EXPECT_TRUE(Contains(run.Record(), software ? "Create mode=0" : "Create mode=1")) << Joined(run.Record());
    for (const char* name :
         {"Adapter", "AdapterDriver", "DeviceType", "PresentationIntervals", "PrimitiveMiscCaps", "SrcBlendCaps",
          "TextureCaps", "TextureFilterCaps", "TextureAddressCaps", "TextureOpCaps", "MaxTextureWidth",
          "MaxTextureHeight", "MaxTextureBlendStages", "PixelShaderVersion", "NumSimultaneousRTs"})
        EXPECT_NE(log.find(name), std::string::npos) << name;

    // The profile is checked: the stored method is taken as it is.
    ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"Profile1DisplayMethod", 0), ERROR_SUCCESS);
    run.ClearRecord();
    ASSERT_EQ(run.Run({"LUMARO_TEST_EXIT_ACTION=0"}), 0);
    EXPECT_TRUE(Contains(run.Record(), "Create mode=0")) << Joined(run.Record());
}

TEST(HostStartTest, ARemoteSessionRunsWithTheOverlayForThisRunOnly)
{
    const struct {
        DWORD stored;
        std::string runs;
    } cases[] = {{1, "Create mode=0"}, {2, "Create mode=2"}};
    for (const auto& test : cases) {
        HostRun run;
        HostRun::StoreDword(HKEY_CURRENT_USER, L"Profile1DeviceChecked", 0);
        HostRun::StoreDword(HKEY_CURRENT_USER, L"Profile1DisplayMethod", test.stored);
        ASSERT_EQ(run.Run({"LUMARO_TEST_EXIT_ACTION=0", "SSH_CONNECTION=192.0.2.1 50000 192.0.2.2 22"}), 0);
        EXPECT_TRUE(Contains(run.Record(), test.runs)) << Joined(run.Record());
        EXPECT_EQ(HostRun::StoredDword(L"Profile1DisplayMethod"), test.stored);
        EXPECT_EQ(HostRun::StoredDword(L"Profile1DeviceChecked"), 0u);
    }
}

// Whether the line records a call the window's own events make at any time (its moves,
// sizes, activation and the mouse), which the order of a sequence leaves out.
bool IsWindowEventCall(const std::string& line)
{
    const std::string call = line.substr(0, line.find(' '));
    for (const char* name : {"IsFullScreen", "GetWindow", "SetMinimized", "OnActivate", "SendToWindow", "OnMouseWheel",
                             "GetResizeGripThreshold"}) {
        if (call == name)
            return true;
    }
    return false;
}

// The lines of the record after the first one that starts with `after`, without the
// window's event calls.
std::vector<std::string> LinesAfter(const std::vector<std::string>& lines, const std::string& after)
{
    std::vector<std::string> following;
    bool found = false;
    for (const std::string& line : lines) {
        if (found && !IsWindowEventCall(line))
            following.push_back(line);
        found = found || line.rfind(after, 0) == 0;
    }
    return following;
}

// The player's shut-down ends its slideshow, which asks the frame to draw again.
const std::vector<std::string> kTeardown = {"MarkExiting", "PlayerStop",    "InvalidateLayers", "HasDisplayFailed",
                                            "Destroy",     "PlayerDestroy", "Release"};

TEST(HostExitTest, SigtermRunsTheExitSequenceInOrder)
{
    HostRun run;
    auto host = run.Start({});
    ASSERT_TRUE(run.AwaitLine("StopStartupThread")) << Joined(run.Record());
    host->SendSignal(SIGTERM);
    ASSERT_EQ(host->Wait(60s), 0);
    // The confirmed exit saves the placement, with the transporter's.
    std::vector<std::string> expected = {"GetServer", "GetTransporterPlacement"};
    expected.insert(expected.end(), kTeardown.begin(), kTeardown.end());
    expected.push_back("Exit 0");
    EXPECT_EQ(LinesAfter(run.Record(), "StopStartupThread"), expected) << Joined(run.Record());
}

// The X server going away under the running program ends it as the confirmed close does
// (the placement saved, the player stopped, frame and player torn down in order), with
// status 1 and promptly, the loss in its log with its result; no display call spins on
// the dead connection.
TEST(HostExitTest, LosingTheDisplayEndsTheRunWithAFailure)
{
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    // The server writes the number of the display it chose to its standard output.
    ChildProgram server(xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    const std::string number = server.ReadUntil("\n");
    ASSERT_FALSE(number.empty() || number.back() != '\n') << number;
    HostRun run;
    HostRun::StoreDword(HKEY_LOCAL_MACHINE, L"LumaroLog", 1);
    auto host = run.Start({"DISPLAY=:" + number.substr(0, number.size() - 1), "SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(run.AwaitLine("StopStartupThread")) << Joined(run.Record());

    server.SendSignal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0);
    const auto lost = std::chrono::steady_clock::now();
    EXPECT_EQ(host->Wait(60s), 1) << Joined(run.Record());
    // Under the sanitizers on a loaded machine the teardown takes a second or two; a
    // spin or a wait on the dead connection never ends.
    EXPECT_LT(std::chrono::steady_clock::now() - lost, 30s);
    std::vector<std::string> expected = {"GetServer", "GetTransporterPlacement"};
    expected.insert(expected.end(), kTeardown.begin(), kTeardown.end());
    expected.push_back("Exit 1");
    EXPECT_EQ(LinesAfter(run.Record(), "StopStartupThread"), expected) << Joined(run.Record());
    EXPECT_NE(ReadText(run.Folders().DataFolder() + "Lumaro.log").find("The display was lost, 0x8007045d"),
              std::string::npos)
        << ReadText(run.Folders().DataFolder() + "Lumaro.log");
}

// A stop signal during a teardown that blocks ends the program at once, with status 1.
TEST(HostExitTest, AStopSignalEndsATeardownThatBlocks)
{
    HostRun run;
    auto host = run.Start({"LUMARO_TEST_EXIT_ACTION=0", "LUMARO_TEST_BLOCK_DESTROY=1"});
    ASSERT_TRUE(run.AwaitLine("Destroy")) << Joined(run.Record());
    host->SendSignal(SIGINT);
    EXPECT_EQ(host->Wait(30s), 1) << Joined(run.Record());
    EXPECT_FALSE(Contains(run.Record(), "PlayerDestroy")) << Joined(run.Record());
}

// A message bus of the test's own with the logind stand-in on it, recording into `record`.
class FakeLogind {
public:
    // With sleep, the first inhibitor lock taken starts one sleep and wake-up.
    explicit FakeLogind(const std::string& record, bool sleep = false)
    {
        if (!bus_.Ready())
            return;
        logind_ =
            std::make_unique<ChildProgram>("/usr/bin/python3",
                                           std::vector<std::string>{LUMARO_FIXTURE_DIR "/shell/fake-logind.py",
                                                                    bus_.Address(), record, sleep ? "sleep" : "-"});
        ready_ = logind_->AwaitSignal(30s);
    }

    bool Ready() const { return ready_; }
    const std::string& Address() const { return bus_.Address(); }

private:
    test_support::PrivateBus bus_;
    std::unique_ptr<ChildProgram> logind_;
    bool ready_ = false;
};

TEST(HostExitTest, ExitActionsReachLogindOnlyAfterTheTeardown)
{
    struct Case {
        std::string exitAction;
        std::optional<std::string> systemActions;
        std::vector<std::string> afterTeardown;
        // What the log says instead, when the bus is left alone.
        std::string logged;
    };
    const Case cases[] = {
        {"2", std::nullopt, {"logind Reboot interactive=0", "Exit 0"}, ""},
        {"3", std::nullopt, {"logind PowerOff interactive=0", "Exit 0"}, ""},
        {"2", "0", {"Exit 0"}, "would reboot"},
        {"3", "0", {"Exit 0"}, "would power off"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.exitAction + " " + test.systemActions.value_or("(unset)"));
        HostRun run;
        FakeLogind logind(run.RecordPath());
        ASSERT_TRUE(logind.Ready());
        folder_test::ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", logind.Address());
        folder_test::ScopedEnvironment actions("LUMARO_SYSTEM_ACTIONS", test.systemActions);
        ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, L"LumaroLog", 1), ERROR_SUCCESS);
        ASSERT_EQ(run.Run({"LUMARO_TEST_EXIT_ACTION=" + test.exitAction}), 0);
        std::vector<std::string> expected = {"GetServer", "FireEvent lumaro.close", "GetTransporterPlacement"};
        expected.insert(expected.end(), kTeardown.begin(), kTeardown.end());
        expected.insert(expected.end(), test.afterTeardown.begin(), test.afterTeardown.end());
        EXPECT_EQ(LinesAfter(run.Record(), "StopStartupThread"), expected) << Joined(run.Record());
        if (!test.logged.empty()) {
            EXPECT_NE(ReadText(run.Folders().DataFolder() + "Lumaro.log").find(test.logged), std::string::npos);
        }
    }
}

TEST(HostExitTest, StandbyKeepsTheProgramRunning)
{
    HostRun run;
    FakeLogind logind(run.RecordPath());
    ASSERT_TRUE(logind.Ready());
    folder_test::ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", logind.Address());
    folder_test::ScopedEnvironment actions("LUMARO_SYSTEM_ACTIONS", std::nullopt);
    auto host = run.Start({"LUMARO_TEST_EXIT_ACTION=5"});
    ASSERT_TRUE(run.AwaitLine("logind Suspend interactive=0")) << Joined(run.Record());
    EXPECT_FALSE(Contains(run.Record(), "MarkExiting"));
    host->SendSignal(SIGTERM);
    ASSERT_EQ(host->Wait(60s), 0);
    EXPECT_EQ(run.Record().back(), "Exit 0");
    EXPECT_FALSE(Contains(run.Record(), "logind Reboot"));
}

std::size_t CountOf(const std::vector<std::string>& lines, const std::string& wanted)
{
    std::size_t count = 0;
    for (const std::string& line : lines)
        count += line == wanted || line.rfind(wanted + " ", 0) == 0 ? 1 : 0;
    return count;
}

TEST(HostHandOverTest, ASecondStartHandsItsRequestToTheRunningInstance)
{
    HostRun run;
    auto first = run.Start({});
    ASSERT_TRUE(run.AwaitLine("StopStartupThread")) << Joined(run.Record());

    // The whole path, its two blanks kept, played as one path.
    ASSERT_EQ(run.Run({}, {"/play", "/tmp/two  blanks.mp3"}), 0);
    EXPECT_TRUE(Contains(run.Record(), "PlayPath /tmp/two  blanks.mp3 1")) << Joined(run.Record());

    // The power button wins over the home page.
    ASSERT_EQ(run.Run({}, {"/power", "/menu"}), 0);
    EXPECT_TRUE(Contains(run.Record(), "OnCommand 85")) << Joined(run.Record());
    EXPECT_FALSE(Contains(run.Record(), "OnCommand 60"));
    ASSERT_EQ(run.Run({}, {"/menu"}), 0);
    EXPECT_TRUE(Contains(run.Record(), "OnCommand 60")) << Joined(run.Record());

    // The profile is written before the hand-over.
    ASSERT_EQ(run.Run({}, {"/profile3"}), 0);
    EXPECT_EQ(HostRun::StoredDword(L"DisplayProfile"), 2u);

    // None of the second starts ran a window of its own.
    EXPECT_EQ(CountOf(run.Record(), "CreateFrame"), 1u) << Joined(run.Record());
    first->SendSignal(SIGTERM);
    ASSERT_EQ(first->Wait(60s), 0);
}

// Another process asks the session bus for the host window's class object.
test_support::ProgramOutput CreateHostWindowObject(const std::string& address)
{
    return test_support::RunProgram("/usr/bin/busctl",
                                    {"--address=" + address, "call", "org.lumaro.Lumaro", "/org/lumaro/Lumaro",
                                     "org.lumaro.Lumaro.Classes", "CreateInstance", "s",
                                     "{DEF4A0BC-C63F-4BB9-891E-F62FA5346ECA}"});
}

TEST(HostHandOverTest, OtherProcessesReachOnlyTheListedMessages)
{
    test_support::PrivateBus session;
    ASSERT_TRUE(session.Ready());
    folder_test::ScopedEnvironment sessionAddress("DBUS_SESSION_BUS_ADDRESS", session.Address());
    HostRun run;
    auto host = run.Start({});
    ASSERT_TRUE(run.AwaitLine("StopStartupThread")) << Joined(run.Record());
    // The class object is served on the session bus once the program has taken its name
    // there; the host window has no automation face.
    std::string answer;
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(100ms)) {
        answer = CreateHostWindowObject(session.Address()).errors;
        if (answer.find("was not provided") == std::string::npos)
            break;
    }
    EXPECT_EQ(answer, "Call failed: The call failed with 0x80004002\n");
    const HWND running = FindWindowW(kHostWindowClass, nullptr);
    ASSERT_NE(running, nullptr);
    // An exit request is the pages' own: refused, and the program keeps running.
    EXPECT_EQ(SendMessageW(running, WM_APP + 20, 2, 0), 0);
    EXPECT_EQ(SendMessageW(running, WM_APP + 24, 1, 0), 0);
    EXPECT_TRUE(PostMessageW(running, WM_SHOW_HOME, 0, 0));
    ASSERT_TRUE(run.AwaitLine("OnCommand 60")) << Joined(run.Record());
    EXPECT_FALSE(Contains(run.Record(), "FireEvent lumaro.close"));
    EXPECT_FALSE(Contains(run.Record(), "MarkExiting"));
    host->SendSignal(SIGTERM);
    ASSERT_EQ(host->Wait(60s), 0);
    // Revoked at exit: nobody serves the class any more.
    EXPECT_NE(CreateHostWindowObject(session.Address()).errors.find("org.lumaro.Lumaro"), std::string::npos);
}

TEST(HostHandOverTest, TheWindowOfAKilledInstanceDoesNotStopTheNextStart)
{
    HostRun run;
    auto killed = run.Start({});
    ASSERT_TRUE(run.AwaitLine("StopStartupThread")) << Joined(run.Record());
    killed->Kill();
    killed->Wait(60s);
    run.ClearRecord();
    auto next = run.Start({});
    ASSERT_TRUE(run.AwaitLine("StopStartupThread")) << Joined(run.Record());
    next->SendSignal(SIGTERM);
    ASSERT_EQ(next->Wait(60s), 0);
}

TEST(HostWindowPlacementTest, ThePlacementIsKeptAcrossStarts)
{
    HostRun run;
    // The first start: full screen, over a 640 x 480 window centred on the screen, which
    // is where the window goes when the user leaves full screen.
    ASSERT_EQ(run.Run({"LUMARO_TEST_EXIT_ACTION=0"}), 0);
    EXPECT_TRUE(CreatedFullScreen(run.Record(), 1)) << Joined(run.Record());
    EXPECT_EQ(HostRun::StoredDword(L"WindowW"), 640u);
    EXPECT_EQ(HostRun::StoredDword(L"WindowH"), 480u);
    EXPECT_EQ(HostRun::StoredDword(L"WindowF"), 1u);
    const std::optional<DWORD> centredX = HostRun::StoredDword(L"WindowX");
    const std::optional<DWORD> centredY = HostRun::StoredDword(L"WindowY");
    ASSERT_TRUE(centredX && centredY);

    // Full screen is remembered; once the user left it, the window is.
    run.ClearRecord();
    ASSERT_EQ(run.Run({"LUMARO_TEST_EXIT_ACTION=0"}), 0);
    EXPECT_TRUE(CreatedFullScreen(run.Record(), 1)) << Joined(run.Record());
    HostRun::StoreDword(HKEY_CURRENT_USER, L"WindowF", 0);
    run.ClearRecord();
    ASSERT_EQ(run.Run({"LUMARO_TEST_EXIT_ACTION=0"}), 0);
    EXPECT_TRUE(Contains(run.Record(), "Create mode=0 style=0x000F0000 size=640x480 fullscreen=0 debug=0"))
        << Joined(run.Record());
    EXPECT_EQ(HostRun::StoredDword(L"WindowF"), 0u);

    // A placement past the screen's corner comes back to touch it.
    HostRun::StoreDword(HKEY_CURRENT_USER, L"WindowX", 100000);
    HostRun::StoreDword(HKEY_CURRENT_USER, L"WindowY", 100000);
    ASSERT_EQ(run.Run({"LUMARO_TEST_EXIT_ACTION=0"}), 0);
    EXPECT_EQ(HostRun::StoredDword(L"WindowX"), *centredX * 2);
    EXPECT_EQ(HostRun::StoredDword(L"WindowY"), *centredY * 2);

    // One left of and above the screen comes back to its origin.
    HostRun::StoreDword(HKEY_CURRENT_USER, L"WindowX", static_cast<DWORD>(-5000));
    HostRun::StoreDword(HKEY_CURRENT_USER, L"WindowY", static_cast<DWORD>(-5000));
    ASSERT_EQ(run.Run({"LUMARO_TEST_EXIT_ACTION=0"}), 0);
    EXPECT_EQ(HostRun::StoredDword(L"WindowX"), 0u);
    EXPECT_EQ(HostRun::StoredDword(L"WindowY"), 0u);
}

TEST(HostPowerTest, SleepAndWakeReachPlayerAndFrameInOrder)
{
    HostRun run;
    FakeLogind logind(run.RecordPath(), true);
    ASSERT_TRUE(logind.Ready());
    folder_test::ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", logind.Address());
    folder_test::ScopedEnvironment actions("LUMARO_SYSTEM_ACTIONS", std::nullopt);
    auto host = run.Start({});
    ASSERT_TRUE(run.AwaitLine("EnableRendering")) << Joined(run.Record());
    host->SendSignal(SIGTERM);
    ASSERT_EQ(host->Wait(60s), 0);
    std::vector<std::string> sleep = LinesAfter(run.Record(), "logind Inhibit sleep:shutdown delay");
    // The lock is let go only after the going-down notice was handled.
    const std::vector<std::string> expected = {"PlayerSuspend",        "LockParentalControl", "GetAppObject",
                                               "logind lock released", "GetAppObject",        "PlayerResume 0",
                                               "OnPowerResume",        "EnableRendering"};
    std::vector<std::string> calls;
    for (const std::string& line : sleep) {
        if (line != "StopStartupThread" && line != "GetServer")
            calls.push_back(line);
    }
    calls.resize(std::min(calls.size(), expected.size()));
    EXPECT_EQ(calls, expected) << Joined(run.Record());
}
}
