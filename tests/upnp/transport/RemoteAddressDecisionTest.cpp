#include "upnp/transport/RemoteAddressDecision.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

using Verdict = RemoteAddressVerdict;

struct AddressCase {
    const wchar_t* address;
    Verdict verdict;
};

// 127.0.0.1 is listed, 127.0.0.2 is not; the machine's LAN address is 192.168.1.5 and
// its own servers listen on 61210 and 61211.
MachineAddressRule Rule()
{
    MachineAddressRule rule;
    rule.listed = [](std::uint32_t peer) { return peer == inet_addr("127.0.0.1") || peer == inet_addr("192.168.1.5"); };
    rule.ownAddresses = {inet_addr("192.168.1.5"), inet_addr("127.0.0.1")};
    rule.ownPorts = {61210, 61211};
    return rule;
}

TEST(RemoteAddressDecision, AddressesTable)
{
    const AddressCase cases[] = {
        // Web addresses of other hosts.
        {L"http://192.168.1.20:8200/MediaItems/1.mp3", Verdict::Usable},
        {L"HTTPS://server.example/a.jpg?x=/etc/passwd", Verdict::Usable},
        {L"http://user:secret@server.example:8080/a", Verdict::Usable},
        {L"http://[2001:db8::1]:8080/a", Verdict::Usable},
        {L"http://10.0.0.1", Verdict::Usable},
        // Anything but a web address.
        {L"/etc/passwd", Verdict::NotWebAddress},
        {L"file:///etc/passwd", Verdict::NotWebAddress},
        {L"FILE:/home/user/picture.png", Verdict::NotWebAddress},
        {L"javascript:alert(1)", Verdict::NotWebAddress},
        {L"data:image/png;base64,AAAA", Verdict::NotWebAddress},
        {L"ftp://server.example/a", Verdict::NotWebAddress},
        {L"rtsp://server.example/a", Verdict::NotWebAddress},
        {L"C:\\Windows\\win.ini", Verdict::NotWebAddress},
        {L"http:/etc/passwd", Verdict::NotWebAddress},
        {L"", Verdict::NotWebAddress},
        // Texts no client should be given.
        {L"http://", Verdict::Malformed},
        {L"http://:80/a", Verdict::Malformed},
        {L"http://server.example:0/a", Verdict::Malformed},
        {L"http://server.example:65536/a", Verdict::Malformed},
        {L"http://server.example:80x/a", Verdict::Malformed},
        {L"http://serv er.example/a", Verdict::Malformed},
        {L"http://server.example\\@127.0.0.1/a", Verdict::Malformed},
        {L"http://%31%32%37.0.0.1/a", Verdict::Malformed},
        {L"http://[::1/a", Verdict::Malformed},
        {L"http://s\u00e9rver.example/a", Verdict::Malformed},
        // The machine itself: loopback in its many spellings, unlisted.
        {L"http://127.0.0.2:8200/a", Verdict::Loopback},
        {L"http://127.2/a", Verdict::Loopback},
        {L"http://0x7f000002/a", Verdict::Loopback},
        {L"http://2130706434/a", Verdict::Loopback},
        {L"http://0.0.0.0:8200/a", Verdict::Loopback},
        {L"http://localhost:8200/a", Verdict::Loopback},
        {L"http://LocalHost./a", Verdict::Loopback},
        {L"http://media.localhost/a", Verdict::Loopback},
        {L"http://[::1]:8200/a", Verdict::Loopback},
        {L"http://[::]:8200/a", Verdict::Loopback},
        {L"http://[::ffff:127.0.0.2]/a", Verdict::Loopback},
        // Listed loopback and the machine's own LAN address reach other programs only.
        {L"http://127.0.0.1:8200/a", Verdict::Usable},
        {L"http://127.0.0.1./a", Verdict::Usable},
        {L"http://a@127.0.0.1:8200/a", Verdict::Usable},
        {L"http://127.0.0.1:61210/MediaItems/1.mp3", Verdict::OwnServer},
        {L"http://127.1:61211/", Verdict::OwnServer},
        {L"http://[::ffff:127.0.0.1]:61210/", Verdict::OwnServer},
        {L"http://192.168.1.5:61210/MediaItems/1.mp3", Verdict::OwnServer},
        {L"http://x@192.168.1.5:61210/", Verdict::OwnServer},
        {L"http://192.168.1.5:8200/a", Verdict::Usable},
        {L"http://localhostname.example/a", Verdict::Usable},
    };
    const MachineAddressRule rule = Rule();
    for (const AddressCase& row : cases)
        EXPECT_EQ(row.verdict, DecideRemoteAddress(row.address, rule)) << testing::PrintToString(row.address);
}

TEST(RemoteAddressDecision, UnlistedLoopbackIsRefusedAndUnknownAddressesAreOthers)
{
    const MachineAddressRule rule;
    EXPECT_EQ(Verdict::Loopback, DecideRemoteAddress(L"http://127.0.0.1:8200/a", rule));
    EXPECT_EQ(Verdict::Usable, DecideRemoteAddress(L"http://192.168.1.5:61210/a", rule));
}

} // namespace
