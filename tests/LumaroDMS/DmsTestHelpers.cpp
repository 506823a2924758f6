/*
 * Gives the server tests private folders, an SSDP socket on the test's side and control of the
 * server process. DmsFolders comes first: it points the folder variables at its own tree, turns
 * the log on and admits loopback. DmsProgram then starts the server and reads its log from the
 * offset at which this run began. SsdpSocket gathers datagrams in one growing list, which
 * CollectUntil tests against the caller's condition; the text helpers pick messages and header
 * values out of it.
 */
#include "DmsTestHelpers.h"

#include "common/ProgramNames.h"
#include "common/Settings.h"
#include "platform/net/LocalAddressList.h"
#include "platform/net/UdpSocket.h"
#include "support/MachineValues.h"
#include "support/PrivateNetwork.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

namespace dms_test {

DmsFolders::DmsFolders()
{
    const std::pair<const char*, std::string> variables[] = {
        {"LUMARO_DATA_DIR", DataFolder()},
        {"LUMARO_CONFIG_DIR", folder_.Path() + "/config/"},
        {"LUMARO_INSTALL_DIR", folder_.Path() + "/install/"},
        {"LUMARO_RUNTIME_DIR", RuntimeFolder()},
    };
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name);
        // An unset variable is kept as nullopt, distinct from an empty one, so that the destructor
        // can unset it again.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
        std::filesystem::create_directories(value);
    }
    const std::wstring logSwitch = std::wstring(ProgramName::MediaServer) + L"Log";
    // WaitForLog and Log depend on this switch, so it is set before a program can start.
    SetMachineDword(logSwitch.c_str(), 1);
    AllowPeers(L"127.0.0.1");
}

DmsFolders::~DmsFolders()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

// The entry, one address or a range "first-last", is the name of the value. Its data is an empty
// string, hence the size of one wchar_t for the terminator.
bool AllowPeers(const std::wstring& entry)
{
    const std::wstring empty;
    return test_support::SetMachineValue(std::wstring(Settings::ProductKey) + L"\\UPnPIPAddress", entry.c_str(), REG_SZ,
                                         reinterpret_cast<const BYTE*>(empty.c_str()), sizeof(wchar_t));
}

// A file that cannot be opened gives an empty string, so a log not yet written has length 0.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The test runs at least once, even with a limit of zero, and a slow test can overrun the limit.
bool WaitUntil(const std::function<bool()>& test, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!test()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

SsdpSocket SsdpSocket::Listener()
{
    AbortUnlessPrivateNetwork();
    SsdpSocket listener;
    if (SUCCEEDED(OpenUdp(INADDR_ANY, 1900, listener.socket_)))
        listener.JoinAll();
    return listener;
}

SsdpSocket SsdpSocket::Searcher()
{
    AbortUnlessPrivateNetwork();
    SsdpSocket searcher;
    // Port 0 lets the system pick a free port. Search replies come to that port, so they do not
    // mix with the announcements on 1900.
    if (SUCCEEDED(OpenUdp(htonl(INADDR_LOOPBACK), 0, searcher.socket_)))
        SetMulticastInterface(searcher.socket_.Get(), htonl(INADDR_LOOPBACK));
    return searcher;
}

void SsdpSocket::JoinAll()
{
    // Covers the addresses present now; one added later is not joined.
    std::vector<std::uint32_t> addresses;
    GetLocalAddressList(addresses, false);
    for (std::uint32_t address : addresses)
        JoinMulticastGroup(socket_.Get(), inet_addr("239.255.255.250"), address);
}

bool SsdpSocket::SendSearch(const std::string& st, const std::string& mx)
{
    const std::string search = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: "
        + mx + "\r\nST: " + st + "\r\n\r\n";
    return SendDatagram(socket_.Get(), search.data(), search.size(), inet_addr("239.255.255.250"), 1900)
        == static_cast<long>(search.size());
}

bool SsdpSocket::CollectUntil(const std::function<bool(const std::vector<Datagram>&)>& done,
                              std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition also sees datagrams from earlier calls, so it may hold before anything is
    // read.
    while (!done(received_)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{socket_.Get(), POLLIN, 0};
        // A timeout or an interrupted poll goes back to the condition and the clock, which end the
        // loop.
        if (poll(&entry, 1, static_cast<int>(left.count())) != 1)
            continue;
        char buffer[4096];
        Datagram datagram;
        const long received =
            ReceiveDatagram(socket_.Get(), buffer, sizeof buffer, &datagram.sender, &datagram.senderPort);
        if (received < 0)
            continue;
        datagram.text.assign(buffer, static_cast<std::size_t>(received));
        datagram.at = std::chrono::steady_clock::now();
        received_.push_back(std::move(datagram));
    }
    return true;
}

std::vector<Datagram> Containing(const std::vector<Datagram>& datagrams, const std::string& part)
{
    std::vector<Datagram> found;
    for (const Datagram& datagram : datagrams) {
        if (datagram.text.find(part) != std::string::npos)
            found.push_back(datagram);
    }
    return found;
}

std::string HeaderValue(const std::string& message, const std::string& name)
{
    // The line end in front keeps "ST" from matching inside "HOST: ". The case of the name
    // matters, and the first line of a message is not searched.
    const std::string key = "\r\n" + name + ": ";
    const std::size_t start = message.find(key);
    if (start == std::string::npos)
        return {};
    const std::size_t from = start + key.size();
    return message.substr(from, message.find("\r\n", from) - from);
}

DmsProgram::DmsProgram(const DmsFolders& folders)
        : folders_(folders),
          logOffset_(ReadText(folders.LogFile()).size()),
          program_(std::make_unique<ChildProgram>(LUMARO_DMS_PROGRAM, std::vector<std::string>{},
                                                  std::vector<std::string>{"LSAN_OPTIONS=exitcode=23"}))
{}

DmsProgram::~DmsProgram()
{
    if (Started())
        Stop();
}

std::string DmsProgram::Log() const
{
    // Skips the text of earlier runs: with 300 bytes logged before this start, reading begins at
    // byte 300. The file must not become shorter, or substr throws.
    return ReadText(folders_.LogFile()).substr(logOffset_);
}

bool DmsProgram::WaitForLog(const std::string& text, std::chrono::milliseconds limit) const
{
    return WaitUntil([&] { return Log().find(text) != std::string::npos; }, limit);
}

int DmsProgram::Stop()
{
    program_->SendSignal(SIGTERM);
    const int exitCode = program_->Wait(std::chrono::seconds(30));
    // The process object is gone after this, so signals and waits have to come before Stop.
    program_.reset();
    return exitCode;
}

}
