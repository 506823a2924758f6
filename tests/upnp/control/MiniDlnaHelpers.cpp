/*
 * Writes a configuration and tagged sine-tone MP3s for a MiniDLNA server, runs that server as a
 * child process and judges its state by whether its port accepts connections. MakePeerFolder has
 * to succeed on a folder before a MiniDlnaPeer built on it is started, because the peer itself
 * only keeps paths into it. Start and Stop can alternate on one peer.
 */
#include "MiniDlnaHelpers.h"

#include "ControlPointHelpers.h"
#include "support/MediaTools.h"

#include <csignal>
#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace control_test {

bool Accepts(std::uint16_t port)
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return connected;
}

bool MakePeerFolder(const test_support::TemporaryFolder& folder, const std::string& friendlyName,
                    const std::vector<std::string>& titles)
{
    for (const char* name : {"media", "db", "log"})
        std::filesystem::create_directory(folder.File(name));
    std::ofstream(folder.File("minidlna.conf")) << "port=" << MiniDlnaPort << "\nnetwork_interface=lo\n"
                                                << "media_dir=A," << folder.File("media") << "\n"
                                                << "db_dir=" << folder.File("db") << "\nlog_dir=" << folder.File("log")
                                                << "\ninotify=no\nfriendly_name=" << friendlyName << "\n";
    // The titles One and Two give 1.mp3 at 440 Hz and 2.mp3 at 660 Hz, so the files differ in
    // sound as well as in tag.
    int frequency = 440;
    int number = 0;
    for (const std::string& title : titles) {
        const std::string file = folder.File("media/" + std::to_string(++number) + ".mp3");
        if (!test_support::RunFfmpeg("-f lavfi -i sine=frequency=" + std::to_string(frequency)
                                     + ":duration=1 -metadata title='" + title + "' '" + file + "'"))
            return false;
        frequency += 220;
    }
    return true;
}

MiniDlnaPeer::MiniDlnaPeer(const test_support::TemporaryFolder& folder)
        : configuration_(folder.File("minidlna.conf")),
          pidFile_(folder.File("minidlna.pid"))
{}

// Not killed: a killed server leaves the scanner it forked running.
MiniDlnaPeer::~MiniDlnaPeer()
{
    // Null when Start was never called or Stop has already ended the server.
    if (program_)
        Stop(SIGTERM);
}

bool MiniDlnaPeer::Start()
{
    // A server ended by SIGKILL can't remove its own pid file, so a stale one is cleared first.
    std::filesystem::remove(pidFile_);
    program_ =
        std::make_unique<ChildProgram>(MiniDlna, std::vector<std::string>{"-f", configuration_, "-S", "-P", pidFile_});
    return program_->Started() && WaitUntil([] { return Accepts(MiniDlnaPort); });
}

void MiniDlnaPeer::Stop(int signalNumber)
{
    // Needs the program that Start made.
    program_->SendSignal(signalNumber);
    program_->Wait();
    program_.reset();
    // The next server must not find this one still answering on the port.
    WaitUntil([] { return !Accepts(MiniDlnaPort); });
}

} // namespace control_test
