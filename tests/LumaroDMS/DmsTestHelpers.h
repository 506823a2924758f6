#pragma once
// Folders, settings and process control for the media server's suites. Nothing here asserts.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"
#include "support/ChildProcess.h"
#include "support/MachineValues.h"
#include "support/TemporaryFolder.h"
#include "upnp/gena/GenaTestHelpers.h"
#include "upnp/ssdp/SsdpTestHelpers.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dms_test {

// The port the program suites serve on, the server's address on 127.0.0.1 (network
// order), the ContentDirectory's event path and a device UDN for message tests.
inline constexpr std::uint16_t ServerPort = 61210;
using gena_test::CdsEventPath;
using ssdp_test::Loopback;
using ssdp_test::TestUdn;

// Points the data, config, install and runtime folders into a fresh folder for the
// life of the object, switches the server's log on and admits 127.0.0.1.
class DmsFolders {
public:
    DmsFolders();
    ~DmsFolders();
    DmsFolders(const DmsFolders&) = delete;
    DmsFolders& operator=(const DmsFolders&) = delete;

    std::string DataFolder() const { return folder_.Path() + "/data/"; }
    std::string RuntimeFolder() const { return folder_.Path() + "/run/"; }
    std::string LogFile() const { return DataFolder() + "LumaroDMS.log"; }

private:
    test_support::TemporaryFolder folder_{"lumaro-dms"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Machine-hive values under the product key.
using test_support::SetMachineDword;
using test_support::SetMachineString;
// A value name under "UPnPIPAddress": an address or a range the allow-list admits.
bool AllowPeers(const std::wstring& entry);

std::string ReadText(const std::string& path);

// How long a wait for the program's next step may take before it counts as a hang: a
// limit only, never the time a passing run takes. Sanitizer builds of the programs start
// slowly on a busy machine.
inline constexpr std::chrono::seconds HangLimit{60};

// Polls until the test holds or the time is up.
bool WaitUntil(const std::function<bool()>& test, std::chrono::milliseconds limit = HangLimit);

// A datagram as a test socket received it.
struct Datagram {
    std::string text;
    std::uint32_t sender = 0;
    std::uint16_t senderPort = 0;
    std::chrono::steady_clock::time_point at;
};

// A UDP socket that collects datagrams. As a listener it binds 0.0.0.0:1900 with
// SO_REUSEADDR and joins 239.255.255.250 on every local address, so that it sees
// what the server multicasts from its first byebye on; as a searcher it binds
// 127.0.0.1 on a free port and sends M-SEARCHes to the group.
class SsdpSocket {
public:
    static SsdpSocket Listener();
    static SsdpSocket Searcher();

    bool IsOpen() const { return socket_.Get() >= 0; }
    // Joins on every local address (again after an address was added).
    void JoinAll();
    bool SendSearch(const std::string& st, const std::string& mx);
    // Collects until `done` holds for everything received so far or the time is up.
    bool CollectUntil(const std::function<bool(const std::vector<Datagram>&)>& done,
                      std::chrono::milliseconds limit = HangLimit);
    const std::vector<Datagram>& Received() const { return received_; }

private:
    UniqueFd socket_;
    std::vector<Datagram> received_;
};

// The datagrams whose text contains `part`.
std::vector<Datagram> Containing(const std::vector<Datagram>& datagrams, const std::string& part);
// The value of a header line ("USN: ...") of a message; empty when none.
std::string HeaderValue(const std::string& message, const std::string& name);

// The real program as a child, with its log read from where the run began.
class DmsProgram {
public:
    explicit DmsProgram(const DmsFolders& folders);
    ~DmsProgram();

    bool Started() const { return program_ && program_->Started(); }
    bool WaitForLog(const std::string& text, std::chrono::milliseconds limit = HangLimit) const;
    std::string Log() const;
    // SIGTERM, then the exit code (-1 when it did not end in time).
    int Stop();
    void Signal(int number) const { program_->SendSignal(number); }
    pid_t Pid() const { return program_->Pid(); }
    int Wait(std::chrono::milliseconds limit) { return program_->Wait(limit); }

private:
    const DmsFolders& folders_;
    std::size_t logOffset_;
    std::unique_ptr<ChildProgram> program_;
};

}
