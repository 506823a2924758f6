#include "EventTestHelpers.h"

#include "medialib/store/MediaStore.h"
#include "medialib/store/SharedBlock.h"
#include "platform/microstack/WebHelpers.h"
#include "platform/net/TcpSocket.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/LibraryStore.h"

#include <netinet/in.h>
#include <poll.h>

#include <regex>

namespace gena_test {

namespace {

std::string HeadValue(const std::string& answer, const char* name)
{
    std::smatch match;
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
    pollfd entry{listener_.Get(), POLLIN, 0};
    return poll(&entry, 1, 0) == 1;
}

std::string SubscribeRequest(const std::string& path, const std::string& callback,
                             const std::optional<std::string>& timeout)
{
    return "SUBSCRIBE " + path + " HTTP/1.1\r\nHOST: 127.0.0.1:61210\r\nCALLBACK: " + callback
        + "\r\nNT: upnp:event\r\n" + (timeout ? "TIMEOUT: " + *timeout + "\r\n" : "") + "\r\n";
}

std::string Exchange(std::uint16_t port, const std::string& request)
{
    web_test::RawClient client(port);
    std::string answer;
    if (!client.IsConnected() || !client.Write(request))
        return answer;
    while (answer.find("\r\n\r\n") == std::string::npos) {
        const std::string byte = client.Read(1);
        if (byte.empty())
            break;
        answer += byte;
    }
    return answer;
}

bool ImportContainers(const std::string& dataFolder, int count)
{
    ChildProgram importer(LUMARO_IMPORT_CONTAINERS_PROGRAM, {dataFolder, std::to_string(count)});
    return importer.Started() && importer.Wait() == ChildOk;
}

bool ReadLibraryIds(const std::string& dataFolder, LibraryIds& ids)
{
    MediaStore* store = test_support::OpenLibrary(Utf8ToWide(dataFolder));
    if (store == nullptr)
        return false;
    ids.allMediaId = store->GetPredefinedContainerId(PredefinedAllMedia);
    DWORD updateId = 0;
    DWORD counter = 0;
    if (store->GetUpdateId(ids.allMediaId, &updateId) != S_FALSE
        || FAILED(store->AccessSharedBlock([&](SharedBlock& block) { counter = block.changeCounter; })))
        return false;
    ids.allMediaUpdateId = updateId;
    ids.systemUpdateId = counter;
    return true;
}

} // namespace gena_test
