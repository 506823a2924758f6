#include <gtest/gtest.h>

#include "HostWindowFixture.h"
#include "Lumaro/shell/DesktopMessages.h"
#include "Lumaro/shell/HostMessages.h"
#include "Lumaro/shell/StreamzapWindow.h"
#include "idl/Vmsg.h"
#include "platform/window/Atoms.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The receiver's software: sends the registered message with the code (argument 0) to
// the published window and checks the answer (argument 1).
const test_support::ChildBody kStreamzapSoftware("streamzap-software-sends-a-button",
                                                 [](const test_support::ChildArguments& arguments) {
                                                     const HWND window = FindWindowW(kStreamzapWindowClass, nullptr);
                                                     if (window == nullptr)
                                                         return 10;
                                                     const UINT message = RegisterWindowMessageW(kStreamzapMessageName);
                                                     const LRESULT result =
                                                         SendMessageW(window, message, std::stoul(arguments.at(0)), 0);
                                                     return result == std::stol(arguments.at(1)) ? ChildOk : 11;
                                                 });

TEST_F(HostWindowTest, TheStreamzapSoftwaresButtonsBecomeCommands)
{
    std::ofstream(install_.File("streamzap.xml")) << R"(<buttons><button code="5" mapto="Play"/></buttons>)";
    Start(osmOverlay);
    StreamzapWindow streamzap(*host_);
    ASSERT_NE(streamzap.Create(), nullptr);
    struct Case {
        const char* code;
        bool blocked;
        const char* result;
        bool commands;
    };
    const Case cases[] = {
        {"5", false, "1", true},
        // A code without a button does nothing.
        {"6", false, "1", false},
        // While another program has the screen the answer is 0.
        {"5", true, "0", false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.code) + (entry.blocked ? " blocked" : ""));
        if (entry.blocked)
            SendMessageW(window_, WM_HAND_OVER_SCREEN, 0, 0);
        std::remove(RecordPath().c_str());
        // The send waits for this thread, which delivers it meanwhile.
        std::atomic<int> exitCode{-2};
        std::thread software([&] { exitCode = kStreamzapSoftware.Run({entry.code, entry.result}); });
        while (exitCode == -2) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Pump();
        }
        software.join();
        EXPECT_EQ(exitCode, ChildOk);
        const std::vector<std::string> expected = entry.commands
            ? std::vector<std::string>{"OnCommand 21", "OnCommand " + std::to_string(vmsgStop)}
            : std::vector<std::string>{};
        EXPECT_EQ(CallsOf({"OnCommand"}), expected);
        if (entry.blocked)
            SendMessageW(window_, WM_SCREEN_BACK, 0, 0);
    }
}

}
