/*
 * Runs windows of this process against child processes that find them by class name, then send or
 * post to them. A ChildBody holds the code the child runs and reports the failing step through its
 * exit code. In the parent, the window's handler and the refusal sink both write into one shared
 * list, which the tests wait on and compare. A window has to be passed to AcceptRemoteMessages
 * before a child's messages reach its handler, and messages outside its list end in the sink.
 */
#include "platform/window/WindowTestHelpers.h"

#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "platform/window/Atoms.h"
#include "platform/window/PublishedWindows.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr UINT kPlayAtom = WM_APP + 22;
constexpr UINT kPowerButton = WM_APP + 25;
constexpr UINT kCloseWith = WM_APP + 20;

// What reached the published window and what was refused, in order.
struct Received {
    // Add and WaitFor both take it, because lines are added on other threads while a test waits on
    // its own.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;

    void Add(std::string line)
    {
        std::lock_guard guard(lock);
        lines.push_back(std::move(line));
        changed.notify_all();
    }
    bool WaitFor(std::size_t count)
    {
        std::unique_lock guard(lock);
        // The size is tested before sleeping too, so lines added before the call count. After 60
        // seconds without enough of them the result is false.
        return changed.wait_for(guard, std::chrono::seconds(60), [&] { return lines.size() >= count; });
    }
};

Received received;

void RecordRefusal(HWND, UINT message, uid_t sender)
{
    // The number is the offset from WM_APP, so kCloseWith is recorded as 20.
    received.Add("refused " + std::to_string(message - WM_APP) + " from " + std::to_string(sender));
}

// Every case publishes in a runtime folder of its own.
class PublishedWindowTest : public ::testing::Test {
    // Declared before the variable because its path is needed to set it, and for the same reason
    // destroyed after it.
    folder_test::TemporaryFolder runtime_;
    folder_test::ScopedEnvironment runtimeVariable_{"LUMARO_RUNTIME_DIR", runtime_.Path()};
};

// A published window on a loop thread that takes the play-atom and power-button
// messages from other processes and records what reaches it.
class PublishedReceiver {
public:
    PublishedReceiver()
    {
        // The loop thread and its window exist by now, since owner_ is a member. The list is
        // emptied and the sink set before the window accepts anything, so the first remote message
        // is already recorded.
        received.lines.clear();
        SetRemoteRefusalSink(RecordRefusal);
        AcceptRemoteMessages(owner_.Window(), {kPlayAtom, kPowerButton});
    }
    // The sink goes before owner_ is destroyed and its loop quits.
    ~PublishedReceiver() { SetRemoteRefusalSink(nullptr); }

private:
    LoopThread owner_{[](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        // Creation and other system messages go on to DefWindowProcW and stay out of the list.
        if (message < WM_APP)
            return std::nullopt;
        received.Add(std::to_string(message - WM_APP) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        return static_cast<LRESULT>(wParam) + lParam;
    }};
};

std::string PublicationPath(const char* ending)
{
    // The file name is the window class in lower case. No separator is added after the variable's
    // value, so it is expected to end with one.
    return std::string(std::getenv("LUMARO_RUNTIME_DIR")) + "windows/lumarotestwindow" + ending;
}

// Exit codes name the step: 10 no window found, 11 a wrong answer (40 + 2 must give 42), 12 a
// failed post. 13 means the unlisted kCloseWith was answered: the handler would give 2 + 1 = 3, a
// refusal gives 0.
const test_support::ChildBody kMessageThePublishedWindow("message-the-published-window", [](const auto&) {
    const HWND window = FindWindowW(L"LumaroTestWindow", nullptr);
    if (window == nullptr)
        return 10;
    if (SendMessageW(window, kPlayAtom, 40, 2) != 42)
        return 11;
    if (!PostMessageW(window, kPowerButton, 7, 0))
        return 12;
    return SendMessageW(window, kCloseWith, 2, 1) == 0 ? ChildOk : 13;
});

const test_support::ChildBody kSendAsNobody("send-as-nobody", [](const auto&) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it.
    if (setgid(65534) != 0 || setuid(65534) != 0)
        return 10;
    const HWND window = FindWindowW(L"LumaroTestWindow", nullptr);
    if (window == nullptr)
        return 11;
    // The refused send shows as 0, while the post still reports success to its sender; that
    // refusal is seen only in the receiver's sink.
    return SendMessageW(window, kPlayAtom, 40, 2) == 0 && PostMessageW(window, kCloseWith, 2, 1) ? ChildOk : 12;
});

// Dies with its window still published, as a killed instance does.
const test_support::ChildBody kDieWhilePublished("die-while-published", [](const auto&) {
    TestWindow window;
    // _exit runs no destructors, so ~TestWindow never destroys the window.
    _exit(window.Get() != nullptr ? ChildOk : ChildFailed);
    return ChildFailed;
});

const test_support::ChildBody kReadAtoms("read-atoms", [](const test_support::ChildArguments& arguments) {
    wchar_t text[4096] = {};
    const ATOM atom = static_cast<ATOM>(std::stoul(arguments.at(0)));
    // The returned count is in wide characters and the argument's size in UTF-8 bytes. They agree
    // only for ASCII text, which the test's path is.
    if (GlobalGetAtomNameW(atom, text, 4096) != arguments.at(1).size() || WideToUtf8(text) != arguments.at(1))
        return 10;
    return RegisterWindowMessageW(L"LumaroTestMessage") == std::stoul(arguments.at(2)) ? ChildOk : 11;
});

constexpr UINT kEcho = WM_APP + 27;

LRESULT EchoProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == kEcho ? 5 : DefWindowProcW(window, message, wParam, lParam);
}

// Sends to the published test window from the thread of a published window of its own,
// which the receiver sends back to before it answers.
const test_support::ChildBody kSendAndGetCalledBack("send-and-get-called-back", [](const auto&) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = EchoProcedure;
    windowClass.lpszClassName = L"LumaroEchoWindow";
    RegisterClassW(&windowClass);
    const HWND echo = CreateWindowExW(0, L"LumaroEchoWindow", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    AcceptRemoteMessages(echo, {kEcho});
    const HWND window = FindWindowW(L"LumaroTestWindow", nullptr);
    // This thread runs no loop, so echo can answer only while this send waits. Echo gives 5, the
    // receiver adds 1, and 6 comes back.
    const LRESULT result = window ? SendMessageW(window, kPlayAtom, 0, 0) : 0;
    DestroyWindow(echo);
    return result == 6 ? ChildOk : ChildFailed;
});

TEST_F(PublishedWindowTest, AnotherProcessSendsAndPostsOnlyTheListedMessages)
{
    PublishedReceiver receiver;
    EXPECT_EQ(kMessageThePublishedWindow.Run(), ChildOk);
    // Three lines are due: the send, the post and the refusal. The child may exit before the post
    // has been handled, hence the wait.
    ASSERT_TRUE(received.WaitFor(3));
    // The post reaches the window's thread while the refusal is made on the layer's.
    std::sort(received.lines.begin(), received.lines.end());
    EXPECT_EQ(received.lines,
              (std::vector<std::string>{"22 40 2", "25 7 0", "refused 20 from " + std::to_string(geteuid())}));
}

TEST_F(PublishedWindowTest, AProcessOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    // The receiver comes first, because the folder, socket and lock file must exist before their
    // modes can be changed.
    PublishedReceiver receiver;
    // Open the folder and the socket to every account, so the peer check alone refuses.
    chmod(PublicationPath("").substr(0, PublicationPath("").rfind('/')).c_str(), 0755);
    chmod(PublicationPath(".socket").c_str(), 0666);
    chmod(PublicationPath(".lock").c_str(), 0644);
    EXPECT_EQ(kSendAsNobody.Run(), ChildOk);
    ASSERT_TRUE(received.WaitFor(2));
    // Both lines are refusals and keep the order in which the child sent them, so nothing is
    // sorted here.
    EXPECT_EQ(received.lines, (std::vector<std::string>{"refused 22 from 65534", "refused 20 from 65534"}));
}

TEST_F(PublishedWindowTest, TheSocketOfADeadProcessIsReplaced)
{
    ASSERT_EQ(kDieWhilePublished.Run(), ChildOk);
    // The file left behind is not enough to make a window: the lookup below still finds nothing.
    EXPECT_TRUE(std::filesystem::exists(PublicationPath(".socket")));
    EXPECT_EQ(FindWindowW(L"LumaroTestWindow", nullptr), nullptr);
    {
        PublishedReceiver receiver;
        EXPECT_EQ(kMessageThePublishedWindow.Run(), ChildOk);
    }
    // The last window gone, nothing is published any more.
    EXPECT_FALSE(std::filesystem::exists(PublicationPath(".socket")));
    EXPECT_EQ(FindWindowW(L"LumaroTestWindow", nullptr), nullptr);
}

TEST_F(PublishedWindowTest, ClosingTheFirstOfTwoWindowsKeepsTheOtherPublished)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = EchoProcedure;
    windowClass.lpszClassName = L"LumaroEchoWindow";
    RegisterClassW(&windowClass);
    const HWND first = CreateWindowExW(0, L"LumaroEchoWindow", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    PublishedReceiver receiver;
    // Runs on the thread that created the window, as DestroyWindow requires. Only this class's
    // socket may go; the receiver must still answer.
    DestroyWindow(first);
    EXPECT_FALSE(
        std::filesystem::exists(std::string(std::getenv("LUMARO_RUNTIME_DIR")) + "windows/lumaroechowindow.socket"));
    EXPECT_EQ(kMessageThePublishedWindow.Run(), ChildOk);
    EXPECT_TRUE(received.WaitFor(3));
}

TEST_F(PublishedWindowTest, AtomsAndRegisteredMessagesAreTheUsersAcrossProcesses)
{
    // 321 characters, more than the 255 a Windows atom name may have, with a double space that
    // must survive.
    const std::wstring path = L"/media/My  Music/" + std::wstring(300, L'a') + L".mp3";
    const ATOM atom = GlobalAddAtomW(path.c_str());
    ASSERT_GE(atom, 0xC000);
    // Adding the same name again returns the same atom and counts a second reference, which the
    // deletes below use up.
    EXPECT_EQ(GlobalAddAtomW(path.c_str()), atom);
    EXPECT_NE(GlobalAddAtomW(L"/media/my  music/other.mp3"), atom);
    const UINT message = RegisterWindowMessageW(L"LumaroTestMessage");
    ASSERT_GE(message, 0xC000u);
    EXPECT_NE(message, atom);
    EXPECT_EQ(kReadAtoms.Run({std::to_string(atom), WideToUtf8(path), std::to_string(message)}), ChildOk);

    wchar_t text[8] = {};
    // The 8 places include the terminating null, so 7 characters of the path fit.
    EXPECT_EQ(GlobalGetAtomNameW(atom, text, 8), 7u);
    EXPECT_EQ(std::wstring(text), L"/media/");
    // Two references are held. The first delete leaves one and the name stays readable, the second
    // removes it, and the third fails, which is reported by returning the atom itself.
    EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    EXPECT_EQ(GlobalGetAtomNameW(atom, text, 8), 7u);
    EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    EXPECT_EQ(GlobalGetAtomNameW(atom, text, 8), 0u);
    EXPECT_EQ(GlobalDeleteAtom(atom), atom);
    // Deleting by a registered message's number returns 0 but does not release it: registering the
    // name again gives the same number.
    EXPECT_EQ(GlobalDeleteAtom(static_cast<ATOM>(message)), 0);
    EXPECT_EQ(RegisterWindowMessageW(L"LumaroTestMessage"), message);
    EXPECT_EQ(GlobalAddAtomW(std::wstring(4096, L'a').c_str()), 0);
    EXPECT_EQ(GlobalAddAtomW(L""), 0);
}

TEST_F(PublishedWindowTest, ASenderTakesSendsBackWhileItWaits)
{
    LoopThread owner([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != kPlayAtom)
            return std::nullopt;
        // Runs while the child is still waiting in its own send, so this completes only if that
        // wait serves incoming sends.
        return SendMessageW(FindWindowW(L"LumaroEchoWindow", nullptr), kEcho, 0, 0) + 1;
    });
    AcceptRemoteMessages(owner.Window(), {kPlayAtom});
    EXPECT_EQ(kSendAndGetCalledBack.Run(), ChildOk);
}

}
