#pragma once
// MiniDLNA as a real peer: its own configuration and folders in a temporary folder,
// run in the foreground on port 8200 of "lo" (inside a private network namespace),
// serving one-second MP3s made by ffmpeg. Nothing here asserts.
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace control_test {

inline constexpr const char* MiniDlna = "/usr/sbin/minidlnad";
inline constexpr std::uint16_t MiniDlnaPort = 8200;

// True when something accepts on 127.0.0.1:port.
bool Accepts(std::uint16_t port);

// The configuration (friendly name as given, UTF-8) and one MP3 per title, "1.mp3" up.
bool MakePeerFolder(const test_support::TemporaryFolder& folder, const std::string& friendlyName,
                    const std::vector<std::string>& titles);

class MiniDlnaPeer {
public:
    explicit MiniDlnaPeer(const test_support::TemporaryFolder& folder);
    // A server still running is stopped as by Stop(SIGTERM).
    ~MiniDlnaPeer();
    MiniDlnaPeer(const MiniDlnaPeer&) = delete;
    MiniDlnaPeer& operator=(const MiniDlnaPeer&) = delete;
    // Started and accepting connections.
    bool Start();
    // Sends the signal and waits until the server has ended and its port is free.
    void Stop(int signalNumber);

private:
    std::string configuration_;
    std::string pidFile_;
    std::unique_ptr<ChildProgram> program_;
};

} // namespace control_test
