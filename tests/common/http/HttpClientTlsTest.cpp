#include "common/http/HttpClient.h"
#include "platform/com/ComPtr.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// A port on 127.0.0.1 that was free a moment ago.
int FreePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

bool Accepts(int port)
{
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(client);
    return connected;
}

std::string Shell(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

TEST(HttpClientTlsTest, ASelfSignedCertificateIsRefused)
{
    test_support::TestHttpServer proxiesCleared;
    test_support::TemporaryFolder folder;
    const std::string key = folder.File("key.pem");
    const std::string certificate = folder.File("cert.pem");
    Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
          "subjectAltName=IP:127.0.0.1"
          " -keyout "
          + key + " -out " + certificate + " 2>/dev/null");
    const int port = FreePort();
    const std::string accept = "127.0.0.1:" + std::to_string(port);
    // Started by exec at once: the proxy server runs a thread.
    ChildProgram server(
        "/usr/bin/env",
        {"openssl", "s_server", "-quiet", "-www", "-accept", accept, "-cert", certificate, "-key", key});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Accepts(port) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // The server answers a client that skips the check ...
    EXPECT_EQ(Shell("curl -sk -o /dev/null -w '%{http_code}' https://" + accept + "/"), "200");
    // ... and ours, which checks, refuses it.
    const std::wstring url = L"https://127.0.0.1:" + std::to_wstring(port) + L"/";
    ComPtr<IStream> stream;
    EXPECT_EQ(
        HttpGetStream(url.c_str(), true, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &stream, nullptr, nullptr),
        E_FAIL);
    EXPECT_EQ(stream, nullptr);
}

} // namespace
