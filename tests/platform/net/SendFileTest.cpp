#include "platform/net/SendFile.h"
#include "platform/com/UniqueFd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<int> sendFilePipeSignals{0};

void CountSendFilePipeSignal(int)
{
    sendFilePipeSignals.fetch_add(1);
}

// SIGPIPE counted instead of ending the test program, for the life of the object.
class PipeSignalCounter {
public:
    PipeSignalCounter()
    {
        sendFilePipeSignals = 0;
        struct sigaction counting {};
        counting.sa_handler = CountSendFilePipeSignal;
        sigemptyset(&counting.sa_mask);
        sigaction(SIGPIPE, &counting, &previous_);
    }
    ~PipeSignalCounter() { sigaction(SIGPIPE, &previous_, nullptr); }
    PipeSignalCounter(const PipeSignalCounter&) = delete;
    PipeSignalCounter& operator=(const PipeSignalCounter&) = delete;

private:
    struct sigaction previous_ {};
};

// A file in memory of `size` bytes, byte i being i % 251.
UniqueFd PatternFile(std::size_t size)
{
    UniqueFd file(memfd_create("send-file-test", MFD_CLOEXEC));
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    if (!file || write(file.Get(), bytes.data(), size) != static_cast<ssize_t>(size))
        return UniqueFd();
    return file;
}

// A blocking TCP connection over 127.0.0.1 with small buffers, so that a large send
// waits for its reader.
struct LoopbackPair {
    UniqueFd sender;
    UniqueFd receiver;
};

LoopbackPair ConnectLoopbackPair()
{
    LoopbackPair pair;
    const UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!listener || bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener.Get(), 1) != 0
        || getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return pair;
    const int small = 64 << 10;
    pair.receiver.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    setsockopt(pair.receiver.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    if (connect(pair.receiver.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return pair;
    pair.sender.Reset(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    setsockopt(pair.sender.Get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    return pair;
}

std::string ReceiveUpTo(int socket, std::size_t count)
{
    std::string bytes;
    char buffer[16384];
    while (bytes.size() < count) {
        const ssize_t n = recv(socket, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

TEST(SendFileTest, SendsTheRangeAsked)
{
    const UniqueFd file = PatternFile(100000);
    ASSERT_TRUE(file);
    LoopbackPair pair = ConnectLoopbackPair();
    ASSERT_TRUE(pair.sender && pair.receiver);
    std::uint64_t at = 1000;
    while (at < 51000) {
        const ssize_t sent = SendFileNoSignal(pair.sender.Get(), file.Get(), at, 51000 - at);
        ASSERT_GT(sent, 0) << errno;
        at += static_cast<std::uint64_t>(sent);
    }
    pair.sender.Reset();
    const std::string received = ReceiveUpTo(pair.receiver.Get(), 100000);
    ASSERT_EQ(50000u, received.size());
    for (std::size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(static_cast<char>((1000 + i) % 251), received[i]) << i;
}

// The peer half-closes, then leaves with bytes unread while a send of a large range is
// under way: the call that meets the reset answers the blocks it already sent, after
// the kernel raised SIGPIPE for the one it could not. No signal may reach the process.
TEST(SendFileTest, APeerThatLeavesDuringTheSendRaisesNoSignal)
{
    const std::size_t size = 8 << 20;
    const UniqueFd file = PatternFile(size);
    ASSERT_TRUE(file);
    const PipeSignalCounter counter;
    LoopbackPair pair = ConnectLoopbackPair();
    ASSERT_TRUE(pair.sender && pair.receiver);
    std::uint64_t sentInAll = 0;
    int lastError = 0;
    std::thread sending([&] {
        for (;;) {
            const ssize_t sent = SendFileNoSignal(pair.sender.Get(), file.Get(), sentInAll, size - sentInAll);
            if (sent <= 0) {
                lastError = sent < 0 ? errno : 0;
                return;
            }
            sentInAll += static_cast<std::uint64_t>(sent);
        }
    });
    // Bytes arriving prove the send has begun; the buffers hold far less than the range,
    // so it cannot have ended.
    EXPECT_EQ(64u << 10, ReceiveUpTo(pair.receiver.Get(), 64 << 10).size());
    shutdown(pair.receiver.Get(), SHUT_WR);
    pair.receiver.Reset();
    sending.join();
    EXPECT_EQ(0, sendFilePipeSignals.load());
    EXPECT_LT(sentInAll, size);
    EXPECT_TRUE(lastError == EPIPE || lastError == ECONNRESET) << lastError;
}

} // namespace
