#pragma once
// A message bus of the test's own: a dbus-daemon listening on a socket in a temporary
// folder, open to every name and message, ended with the object.
#include "platform/fs/IsolatedFolders.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

class PrivateBus {
public:
    PrivateBus()
    {
        {
            std::ofstream config(folder_.Path() + "bus.conf");
            config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig><listen>unix:path="
                   << folder_.Path()
                   << "bus</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                      "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>"
                      "</busconfig>\n";
        }
        address_ = "unix:path=" + folder_.Path() + "bus";
        daemon_ = std::make_unique<ChildProgram>(
            "/usr/bin/dbus-daemon",
            std::vector<std::string>{"--config-file=" + folder_.Path() + "bus.conf", "--nofork", "--print-address"});
        ready_ = daemon_->AwaitSignal(std::chrono::seconds(30));
    }

    // Whether the daemon listens.
    bool Ready() const { return ready_; }
    // The bus's address, for DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const { return address_; }

private:
    folder_test::TemporaryFolder folder_;
    std::string address_;
    std::unique_ptr<ChildProgram> daemon_;
    bool ready_ = false;
};

} // namespace test_support
