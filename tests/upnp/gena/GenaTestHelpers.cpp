#include "GenaTestHelpers.h"

#include "platform/net/TcpSocket.h"

#include <netinet/in.h>
#include <poll.h>

#include <regex>

namespace gena_test {

namespace {

std::string HeadValue(const std::string& answer, const char* name)
{
    std::smatch match;
    // The line break before the name ties it to the start of a header, so "SID" cannot match the
    // end of a longer name. The name goes into the pattern unescaped and must hold no regex
    // characters.
    const std::regex line(std::string("\r\n") + name + ": ([^\r]*)\r\n");
    return std::regex_search(answer, match, line) ? match[1].str() : "";
}

} // namespace

std::string SidOf(const std::string& answer)
{
    return HeadValue(answer, "SID");
}

std::string TimeoutOf(const std::string& answer)
{
    return HeadValue(answer, "TIMEOUT");
}

std::string Header(const test_support::RecordedRequest& request, const std::string& name)
{
    for (const std::string& line : request.headerLines) {
        if (line.compare(0, name.size() + 2, name + ": ") == 0)
            return line.substr(name.size() + 2);
    }
    return "<none>";
}

std::string PropertySet(const std::string& properties)
{
    // The template supplies the first "<" and the last ">", so the argument starts and ends inside
    // a tag, as in "SystemUpdateID>1</SystemUpdateID".
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><e:propertyset "
           "xmlns:e=\"urn:schemas-upnp-org:event-1-0\">"
           "<e:property><"
        + properties + "></e:property></e:propertyset>";
}

test_support::HttpReply Answering(const std::string& status)
{
    test_support::HttpReply reply;
    reply.repeat = true;
    reply.status = status;
    return reply;
}

std::string CallbackTo(const test_support::TestHttpServer& listener, const std::string& path)
{
    return "<" + listener.Url(path) + ">";
}

std::uint16_t DeadPort()
{
    UniqueFd probe;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // Listening on port 0 makes the system pick a free port, which is read back before probe goes
    // out of scope. A result of 0 means that one of the two steps failed.
    if (FAILED(ListenTcp(htonl(INADDR_LOOPBACK), 0, 1, probe)) || !LocalAddressOf(probe.Get(), &address, &port))
        return 0;
    return port;
}

ConnectionWatch::ConnectionWatch(std::uint32_t address, std::uint16_t port)
{
    ListenTcp(address, port, 4, listener_);
}

bool ConnectionWatch::SawConnection() const
{
    // The timeout of 0 makes poll return at once. A connection waiting to be accepted makes the
    // listening socket readable.
    pollfd entry{listener_.Get(), POLLIN, 0};
    return poll(&entry, 1, 0) == 1;
}

} // namespace gena_test
