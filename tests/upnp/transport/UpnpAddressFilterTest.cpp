#include "upnp/transport/UpnpAddressFilter.h"
#include "upnp/transport/UpnpWebServer.h"

#include "common/Settings.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/microstack/WebHelpers.h"
#include "platform/registry/RegistryKey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <arpa/inet.h>

namespace {

using folder_test::IsolatedFolders;

void ListPeers(const std::vector<std::wstring>& names)
{
    RegistryKey key;
    const std::wstring path = std::wstring(Settings::ProductKey) + L"\\UPnPIPAddress";
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
        ERROR_SUCCESS);
    const DWORD one = 1;
    for (const std::wstring& name : names)
        RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
}

TEST(UpnpAddressFilterTest, AdmitsListedAddressesAndRangesOrThePrivateRanges)
{
    struct Case {
        std::vector<std::wstring> names;
        bool keyExists;
        const char* peer;
        bool admitted;
    };
    const std::wstring range = L"192.168.1.10-192.168.1.20";
    const std::wstring tooLong(64, L'1');
    const Case cases[] = {
        {{}, false, "192.168.1.7", true},        {{}, false, "10.1.2.3", true},
        {{}, false, "172.31.0.1", true},         {{}, false, "172.32.0.1", false},
        {{}, false, "127.0.0.1", false},         {{}, false, "8.8.8.8", false},
        {{range}, true, "192.168.1.15", true},   {{range}, true, "192.168.1.10", true},
        {{range}, true, "192.168.1.20", true},   {{range}, true, "192.168.2.15", false},
        {{range}, true, "192.168.1.21", false},  {{range}, true, "10.1.2.3", false},
        {{L"10.0.0.5"}, true, "10.0.0.5", true}, {{L"10.0.0.5"}, true, "10.0.0.6", false},
        {{L"abc"}, true, "10.1.2.3", false},     {{L"abc"}, true, "255.255.255.255", true},
        {{L"127.1"}, true, "127.0.0.1", true},   {{tooLong, L"127.0.0.1"}, true, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + " with " + std::to_string(c.names.size()) + " names");
        IsolatedFolders folders;
        if (c.keyExists)
            ListPeers(c.names);
        UpnpAddressFilter filter;
        filter.Load();
        EXPECT_EQ(filter.Allows(inet_addr(c.peer)), c.admitted);
    }
}

TEST(UpnpAddressFilterTest, AServerWithTheRealFilterRefusesUnlistedLoopbackBeforeReadingAByte)
{
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "127.0.0.1 listed" : "no key");
        IsolatedFolders folders;
        if (listed)
            ListPeers({L"127.0.0.1"});
        GetUpnpAddressFilter().Load();
        web_test::RunningChain running;
        auto handler = std::make_shared<web_test::ScriptedHandler>();
        handler->onRequest = [](WebConnection& connection, const HttpMessage&) {
            web_test::AnswerRaw(connection, "served");
        };
        std::atomic<int> made{0};
        std::shared_ptr<WebServer> server;
        ASSERT_EQ(CreateUpnpWebServer(
                      running.chain, 12, 0, 2048,
                      [&](WebConnection&) {
                          ++made;
                          return handler;
                      },
                      &server, htonl(INADDR_LOOPBACK)),
                  S_OK);
        web_test::RawClient client(server->Port());
        client.Write("GET / HTTP/1.1\r\n\r\n");
        if (listed) {
            const std::string expected = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nserved";
            EXPECT_EQ(client.Read(expected.size()), expected);
            EXPECT_EQ(made, 1);
        } else {
            bool closed = false;
            EXPECT_EQ(client.ReadToClose(&closed), "");
            EXPECT_TRUE(closed);
            EXPECT_EQ(made, 0);
        }
    }
    GetUpnpAddressFilter().Load();
}

} // namespace
