#include <gtest/gtest.h>

#include "Lumaro/shell/DialogArguments.h"
#include "Lumaro/shell/DialogProgram.h"
#include "platform/kernel/Thread.h"
#include "platform/shell/ShellProcess.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"
#include "support/XServerRun.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The dialogs start without the desktop's session services: no accessibility bus, no
// session bus, settings in memory.
DialogLaunch ProgramLaunch()
{
    DialogLaunch launch{LUMARO_DIALOG_PROGRAM, std::vector<std::string>{}};
    for (char** entry = environ; *entry != nullptr; ++entry)
        launch.environment->push_back(*entry);
    for (const char* variable : {"NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory", "GIO_USE_VFS=local",
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumaro-bus"})
        launch.environment->push_back(variable);
    return launch;
}

test_support::ProgramOutput Xdotool(const std::vector<std::string>& arguments)
{
    return test_support::RunProgram(FindOnPath("xdotool"), arguments, std::chrono::seconds(60));
}

// Waits for the shown window of the title; its id, empty when none comes.
std::string WaitForWindow(const std::string& title)
{
    const test_support::ProgramOutput found =
        Xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
    return found.output.substr(0, found.output.find('\n'));
}

bool WindowShown(const std::string& title)
{
    return Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).exitStatus == 0;
}

// Types into the window of the title ("type:" entries as text, the others as key names)
// until it closes: a chooser may take keys before its folder is read. Each try replaces
// what the one before typed (a text is typed over the whole entry) and waits longer
// between keys, as a busy machine needs. A window still open after many tries ends the
// thread's modal dialog with a quit.
void AnswerWindow(const std::string& title, const std::vector<std::string>& keys, DWORD thread)
{
    const std::string window = WaitForWindow(title);
    for (int tries = 0; tries < 20 && !window.empty() && WindowShown(title); ++tries) {
        Xdotool({"windowfocus", "--sync", window});
        for (const std::string& key : keys) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100) * tries);
            if (key.starts_with("type:")) {
                Xdotool({"key", "ctrl+a"});
                Xdotool({"type", "--delay", "30", key.substr(5)});
            } else {
                Xdotool({"key", key});
            }
        }
        for (int looks = 0; looks < 20 && WindowShown(title); ++looks)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (WindowShown(title))
        PostThreadMessageW(thread, WM_QUIT, 0, 0);
}

TEST(DialogWindowsTest, EachDialogReturnsItsAnswer)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    ASSERT_FALSE(FindOnPath("xdotool").empty()) << "xdotool is not installed";
    const test_support::TemporaryFolder media("lumaro-dialog");
    const std::string folder = media.File("Müsik ä");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/a b.mp3") << "x";
    std::ofstream(folder + "/c.mp3") << "x";
    std::vector<std::string> openFile = DialogArguments::OpenFiles(L"Open");
    openFile.push_back("--filename=" + folder + "/a b.mp3");
    const DialogLaunch launch = ProgramLaunch();

    struct Case {
        std::vector<std::string> arguments;
        std::string title;
        std::vector<std::string> keys;
        std::string answer;
    };
    const Case cases[] = {
        // The chooser starts on the file it is given.
        {openFile, "Open", {"Return"}, folder + "/a b.mp3\n"},
        // The folder chooser starts in the folder it is given.
        {DialogArguments::ChooseFolder(L"Import", Utf8ToWide(folder)), "Import", {"Return"}, folder + "\n"},
        {DialogArguments::TextEntry(L"Address"),
         "Address",
         {"type:http://127.0.0.1/ä", "Return"},
         "http://127.0.0.1/ä\n"},
        {DialogArguments::TextEntry(L"Cancelled"), "Cancelled", {"type:x", "Escape"}, ""},
        // The context menu's form: mark, text and the hidden command printed.
        {{"--list", "--title=Menu", "--text=", "--column=", "--column=Command", "--column=Id", "--hide-column=3",
          "--print-column=3", "--hide-header", "--", "", "Open files...", "205", "\u25CF", "Always on top", "232", "",
          "Exit", "202"},
         "Menu",
         {"Down", "Return"},
         "232\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        std::thread typing(AnswerWindow, test.title, test.keys, GetCurrentThreadId());
        const DialogAnswer answer = DialogProgram::RunModal(test.arguments, launch);
        typing.join();
        EXPECT_FALSE(answer.quitRequested);
        EXPECT_EQ(answer.output, test.answer);
    }

    // The progress dialog follows its input and closes itself at 100.
    FedDialog progress;
    ASSERT_TRUE(progress.Open(DialogArguments::Progress(L"Clearing"), launch));
    ASSERT_FALSE(WaitForWindow("Clearing").empty());
    progress.Feed("40");
    progress.Feed("100");
    bool shown = true;
    for (int tries = 0; tries < 400 && shown; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = WindowShown("Clearing");
    }
    EXPECT_FALSE(shown);
    shown = true;
    progress.Close();

    // A dialog whose parent has gone closes as cancelled: its parent here is "timeout",
    // killed while the dialog is open.
    const std::vector<std::string> orphan = {"timeout", "300", LUMARO_DIALOG_PROGRAM, "--entry", "--title=Orphan"};
    std::vector<char*> argv;
    for (const std::string& argument : orphan)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : *launch.environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t parent = -1;
    const std::string timeout = FindOnPath("timeout");
    ASSERT_EQ(posix_spawn(&parent, timeout.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    const bool opened = !WaitForWindow("Orphan").empty();
    kill(parent, SIGKILL);
    ASSERT_EQ(waitpid(parent, nullptr, 0), parent);
    ASSERT_TRUE(opened);
    for (int tries = 0; tries < 400 && shown; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = WindowShown("Orphan");
    }
    EXPECT_FALSE(shown);
}

TEST(DialogWindowsTest, BadArgumentsOpenNothing)
{
    const test_support::ProgramOutput run =
        test_support::RunProgram(LUMARO_DIALOG_PROGRAM, {"--entry", "--filename=/tmp"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(run.output.empty());
    EXPECT_NE(run.errors.find("--filename"), std::string::npos) << run.errors;
}

}
