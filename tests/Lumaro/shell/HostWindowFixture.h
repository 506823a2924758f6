#pragma once
// The in-process host window tests' fixture: a started host window on this thread with
// the recording frame and player, in folders of its own.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/HostWindow.h"
#include "RecordingParts.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The content of the record file, one call a line.
inline std::vector<std::string> RecordedCalls(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

inline std::string AllCalls(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The maps of the input tests: keys, an application command and an Xcard button, each
// naming a button with commands of its own.
inline void WriteInputMaps(const test_support::TemporaryFolder& install)
{
    std::ofstream(install.File("keyboard.xml")) << R"(<keys>
  <key name="VK_UP" type="vk" mapto="Up"/>
  <key name="VK_F5" type="vk" state="shift" mapto="ShiftF5"/>
  <key name="VK_F5" type="vk" state="ctrl" mapto="CtrlF5"/>
  <key name="VK_F4" type="vk" state="alt" mapto="AltF4"/>
  <key name="MEDIA_PLAY_PAUSE" type="appcmd" mapto="PlayPause"/>
</keys>)";
    std::ofstream(install.File("remote.xml")) << R"(<buttons>
  <button name="Up"><vkey code="vmsgUp"/></button>
  <button name="ShiftF5"><vkey code="vmsgLeft"/></button>
  <button name="CtrlF5"><vkey code="vmsgRight"/></button>
  <button name="AltF4"><vkey code="vmsgDown"/></button>
  <button name="PlayPause"><vkey code="vmsgPause"/></button>
  <button name="Ok"><vkey code="vmsgSelect"/></button>
  <button name="Play"><vkey code="vmsgPlay"/></button>
</buttons>)";
    std::ofstream(install.File("xcardremote.xml")) << R"(<buttons><button name="SEL" mapto="Ok"/></buttons>)";
}

// A started host window on this thread with the recording frame and player, on SDL's
// offscreen driver, in folders of its own; its install folder holds the maps given.
class HostWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(install_.File("data"));
        std::ofstream(install_.File("remote.xml"))
            << R"(<buttons><button name="Play" cmd="40001"><vkey code="21"/><vkey code="vmsgStop"/></button></buttons>)";
        // A network share is a drive: its mount point names it.
        std::filesystem::create_directories(install_.File("share"));
        std::ofstream(install_.File("mountinfo")) << "27 20 0:50 / " << SharePath() << " rw - cifs //server/music rw\n";
    }

    void TearDown() override
    {
        if (host_) {
            host_->StopImportQueue();
            host_->Disconnect();
            if (player_ != nullptr)
                player_->Destroy();
            if (frame_ != nullptr)
                frame_->Release();
            host_->DestroyWindow();
        }
        Settings::MainProcessRecord() = savedSettings_;
    }

    // The drives are those of the install folder's mount table unless sources are given.
    void Start(OSDScreenMode method, const DriveSources* sources = nullptr)
    {
        host_ = std::make_unique<HostWindow>(state_, method);
        host_->UseDriveSources(sources != nullptr ? *sources
                                                  : DriveSources{install_.File("mountinfo"), install_.File("sys/"),
                                                                 install_.File("labels/")});
        window_ = host_->Create(method == osmXcard ? WS_SYSMENU : WS_POPUP | kFullScreenStyles);
        ASSERT_NE(window_, nullptr);
        frame_ = new shell_test::RecordingFrame(window_);
        player_ = new shell_test::RecordingHostPlayer(frame_);
        ASSERT_EQ(host_->Initialize(frame_, player_, kFullScreenStyles, false), S_OK);
        std::remove(RecordPath().c_str());
    }

    // As a user who left the program in a 640 x 480 window.
    void StartWindowed(OSDScreenMode method)
    {
        Settings::MainRecord& settings = Settings::MainProcessRecord();
        settings.windowW = 640;
        settings.windowH = 480;
        settings.windowF = 0;
        Start(method);
    }

    void Pump()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    std::string SharePath() const { return install_.File("share"); }
    std::string RecordPath() const { return runtime_.Path() + "record.txt"; }
    std::vector<std::string> Calls() const { return RecordedCalls(RecordPath()); }
    // The calls without those of the window's own events.
    std::vector<std::string> CallsOf(std::initializer_list<const char*> names) const
    {
        std::vector<std::string> kept;
        for (const std::string& line : Calls()) {
            const std::string call = line.substr(0, line.find(' '));
            if (std::any_of(names.begin(), names.end(), [&](const char* name) { return call == name; }))
                kept.push_back(line);
        }
        return kept;
    }

    static constexpr DWORD kFullScreenStyles = WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

    // The process's settings record as the test found it; the host reads its placement.
    Settings::MainRecord savedSettings_ = Settings::MainProcessRecord();
    folder_test::IsolatedFolders folders_;
    folder_test::TemporaryFolder runtime_;
    test_support::TemporaryFolder install_;
    folder_test::ScopedEnvironment runtimeVariable_{"LUMARO_RUNTIME_DIR", runtime_.Path()};
    folder_test::ScopedEnvironment installVariable_{"LUMARO_INSTALL_DIR", install_.Path() + "/"};
    folder_test::ScopedEnvironment recordVariable_{"LUMARO_TEST_RECORD", runtime_.Path() + "record.txt"};
    // The media remote's daemon is the test's own, where a test starts one.
    folder_test::ScopedEnvironment lircVariable_{"LIRC_SOCKET_PATH", runtime_.Path() + "lircd"};
    folder_test::ScopedEnvironment videoVariable_{"SDL_VIDEODRIVER", "offscreen"};
    // A case's own value of a variable, set before the host starts and put back only
    // after TearDown stopped its threads, which read the environment while they run.
    std::optional<folder_test::ScopedEnvironment> caseVariable_;
    ShellState state_;
    std::unique_ptr<HostWindow> host_;
    HWND window_ = nullptr;
    shell_test::RecordingFrame* frame_ = nullptr;
    shell_test::RecordingHostPlayer* player_ = nullptr;
};
