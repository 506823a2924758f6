/*
 * Checks how command line words become options and a stored display profile, and how a second
 * start passes its request to an instance that is already running. RunningInstance plays that
 * instance with a host window on a thread of this process, whose procedure notes each request in
 * the global record. The second start is a real child process that scans its words and tries to
 * hand over. The two meet through the folder named in LUMARO_RUNTIME_DIR, so the variable has to
 * be set before the window is created and the child is run.
 */
#include <gtest/gtest.h>

#include "Lumaro/shell/CommandLine.h"
#include "Lumaro/shell/HostMessages.h"
#include "common/Settings.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"
#include "platform/text/Utf.h"
#include "platform/window/Atoms.h"
#include "platform/window/Messages.h"
#include "platform/window/PublishedWindows.h"
#include "platform/window/Window.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::wstring> Words(const test_support::ChildArguments& arguments)
{
    std::vector<std::wstring> words;
    for (const std::string& argument : arguments)
        words.push_back(Utf8ToWide(argument));
    return words;
}

// "none" keeps a missing value apart from a stored 0, which would mean the first profile.
std::string StoredProfile()
{
    DWORD profile = 0;
    return Settings::GetDword(L"DisplayProfile", 0, &profile) == ERROR_SUCCESS ? std::to_string(profile) : "none";
}

// The options are listed in a fixed order whatever the order of the words, and the brackets make
// an empty path visible.
std::string Scanned(const CommandLineOptions& options)
{
    return std::string(options.debug ? "debug " : "") + (options.power ? "power " : "")
        + (options.restart ? "restart " : "") + (options.menu ? "menu " : "") + "[" + WideToUtf8(options.playPath)
        + "]";
}

TEST(CommandLineTest, WordsAndProfiles)
{
    struct Case {
        test_support::ChildArguments arguments;
        std::string scanned;
        std::string profile;
    };
    // Switches are matched without regard to case and need their slash, so a bare "menu" does
    // nothing. The words after /play are joined with single spaces, while spaces inside a word
    // stay; a /menu among them joins the path and still counts as a switch. /profile3 stores 2,
    // one less than its number. Numbers below 1, or a number given as a separate word, store
    // nothing.
    const Case cases[] = {
        {{"/debug", "/power", "/menu"}, "debug power menu []", "none"},
        {{"/POWER", "/Menu", "menu", "/restart"}, "restart []", "none"},
        {{"/play", "/music/My  Song.mp3"}, "[/music/My  Song.mp3]", "none"},
        {{"/play", "a", "b"}, "[a b]", "none"},
        {{"/play", "x", "/menu"}, "menu [x /menu]", "none"},
        {{"/profile3"}, "[]", "2"},
        {{"/profile0"}, "[]", "none"},
        {{"/profile-1"}, "[]", "none"},
        {{"/profile", "3"}, "[]", "none"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.scanned);
        // Scanning itself writes the profile, so without a fresh place the 2 from /profile3 would
        // still be there in the cases that expect "none".
        folder_test::IsolatedFolders folders;
        EXPECT_EQ(Scanned(ScanCommandLine(Words(test.arguments))), test.scanned);
        EXPECT_EQ(StoredProfile(), test.profile);
    }
}

// What the running instance's host window was sent, in order.
struct Handed {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;
    // Kept so that a test can check afterwards whether the atom still exists.
    ATOM lastAtom = 0;
};

// The window procedure is a plain function with no object of its own, so its record is global.
// Only one RunningInstance may therefore exist at a time.
Handed handed;

LRESULT RunningHostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::string line;
    if (message == WM_PLAY_ATOM) {
        // The name has to be read while the message is being handled, because the sender deletes
        // the atom after its send.
        wchar_t path[4096] = {};
        GlobalGetAtomNameW(static_cast<ATOM>(wParam), path, 4096);
        line = "play " + WideToUtf8(path);
        handed.lastAtom = static_cast<ATOM>(wParam);
    } else if (message == WM_POWER_BUTTON) {
        line = "power";
    } else if (message == WM_SHOW_HOME) {
        line = "home";
    } else {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    std::lock_guard guard(handed.lock);
    handed.lines.push_back(line);
    handed.changed.notify_all();
    return 1;
}

// A host window of a running instance on a loop thread, in a runtime folder of its own.
class RunningInstance {
public:
    RunningInstance()
    {
        // A static initializer registers the class once for the process; registering the same
        // class name again for the next instance would fail.
        static const bool registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = RunningHostProcedure;
            windowClass.lpszClassName = kHostWindowClass;
            return RegisterClassW(&windowClass) != 0;
        }();
        static_cast<void>(registered);
        // Drops what an earlier instance in this process received.
        handed.lines.clear();
        std::promise<DWORD> started;
        auto threadId = started.get_future();
        thread_ = std::thread([&started] {
            const HWND window =
                CreateWindowExW(0, kHostWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            AcceptRemoteMessages(window, {WM_PLAY_ATOM, WM_POWER_BUTTON, WM_SHOW_HOME});
            // Set only after the window exists and accepts the three messages, so the constructor
            // cannot return before a second start is able to reach it.
            started.set_value(GetCurrentThreadId());
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
            // A window can only be destroyed by the thread that created it, so this happens here
            // and not in the destructor.
            DestroyWindow(window);
        });
        threadId_ = threadId.get();
    }
    ~RunningInstance()
    {
        // The quit message ends the GetMessageW loop. Joining in the destructor's body makes sure
        // that the window is gone before the members, among them the runtime folder, are
        // destroyed.
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard guard(handed.lock);
        return handed.lines;
    }

private:
    // The order matters: the folder has to exist before the variable takes its path, and the
    // variable is restored before the folder goes away.
    folder_test::TemporaryFolder runtime_;
    folder_test::ScopedEnvironment runtimeVariable_{"LUMARO_RUNTIME_DIR", runtime_.Path()};
    std::thread thread_;
    DWORD threadId_ = 0;
};

// A second start: scans its words and hands over; ChildOk when it did, 3 when it would run itself.
const test_support::ChildBody kSecondStart("second-start", [](const test_support::ChildArguments& arguments) {
    return HandOverToRunningInstance(ScanCommandLine(Words(arguments))) ? ChildOk : 3;
});

TEST(CommandLineTest, ASecondStartHandsItsRequestToTheRunningInstance)
{
    struct Case {
        test_support::ChildArguments arguments;
        int exitCode;
        std::vector<std::string> handed;
    };
    // A power request goes alone, without the menu request beside it. A path is handed over before
    // the home request even when /menu came first. With /restart nothing is sent and the second
    // start would run itself, hence exit code 3.
    const Case cases[] = {
        {{"/play", "/music/My  Song.mp3"}, ChildOk, {"play /music/My  Song.mp3"}},
        {{"/power", "/menu"}, ChildOk, {"power"}},
        {{"/menu", "/play", "a.mp3"}, ChildOk, {"play a.mp3", "home"}},
        {{"/restart", "/menu"}, 3, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.front());
        RunningInstance running;
        // The sends are synchronous: everything arrived when the second start has ended.
        EXPECT_EQ(kSecondStart.Run(test.arguments), test.exitCode);
        EXPECT_EQ(running.Lines(), test.handed);
    }
}

TEST(CommandLineTest, TheHandOverDeletesItsAtomAndStillStoresTheProfile)
{
    folder_test::IsolatedFolders folders;
    RunningInstance running;
    // The child does two things with one command line: it stores profile index 2 itself while
    // scanning and hands only the path over.
    EXPECT_EQ(kSecondStart.Run({"/profile3", "/play", "b.mp3"}), ChildOk);
    EXPECT_EQ(StoredProfile(), "2");
    wchar_t text[16] = {};
    // A length of 0 means that no such atom exists any more. The running instance read the path
    // earlier, during the message.
    EXPECT_EQ(GlobalGetAtomNameW(handed.lastAtom, text, 16), 0u);
}

TEST(CommandLineTest, WithoutARunningInstanceNothingIsHandedOver)
{
    folder_test::TemporaryFolder runtime;
    // A new, empty runtime folder makes sure that the child finds no instance, whatever else is
    // running on the machine.
    folder_test::ScopedEnvironment runtimeVariable("LUMARO_RUNTIME_DIR", runtime.Path());
    EXPECT_EQ(kSecondStart.Run({"/menu"}), 3);
}

}
