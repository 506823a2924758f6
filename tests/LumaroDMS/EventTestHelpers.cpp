#include "EventTestHelpers.h"

#include "medialib/store/MediaStore.h"
#include "medialib/store/SharedBlock.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/LibraryStore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

namespace gena_test {

namespace {

std::string HeadValue(const std::string& answer, const char* name)
{
    std::smatch match;
    const std::regex line(std::string("\r\n") + name + ": ([^\r]*)\r\n");
    return std::regex_search(answer, match, line) ? match[1].str() : "";
}

sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = address;
    socketAddress.sin_port = htons(port);
    return socketAddress;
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
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = SocketAddress(htonl(INADDR_LOOPBACK), 0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

ConnectionWatch::ConnectionWatch(std::uint32_t address, std::uint16_t port)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    const sockaddr_in socketAddress = SocketAddress(address, port);
    if (fd_ >= 0
        && (bind(fd_, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof(socketAddress)) != 0
            || listen(fd_, 4) != 0)) {
        close(fd_);
        fd_ = -1;
    }
}

ConnectionWatch::~ConnectionWatch()
{
    if (fd_ >= 0)
        close(fd_);
}

bool ConnectionWatch::SawConnection() const
{
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, 0) == 1;
}

std::string Exchange(std::uint16_t port, const std::string& request)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in server = SocketAddress(htonl(INADDR_LOOPBACK), port);
    std::string answer;
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) == 0
        && send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char byte = 0;
        pollfd entry{fd, POLLIN, 0};
        while (answer.find("\r\n\r\n") == std::string::npos && poll(&entry, 1, 10000) == 1
               && recv(fd, &byte, 1, 0) == 1)
            answer += byte;
    }
    if (fd >= 0)
        close(fd);
    return answer;
}

bool ImportContainers(const std::string& dataFolder, int count)
{
    return RunChild([&] {
               MediaStore* store = test_support::OpenLibrary(Utf8ToWide(dataFolder));
               if (store == nullptr)
                   return ChildFailed;
               const std::int64_t allMedia = store->GetPredefinedContainerId(PredefinedAllMedia);
               for (int i = 0; i < count; ++i) {
                   const std::wstring didl =
                       L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                       L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><container><dc:title>Edit "
                       + std::to_wstring(i) + L"</dc:title></container></DIDL-Lite>";
                   std::int64_t id = -1;
                   if (FAILED(store->ImportDidl(allMedia, didl.c_str(), nullptr, &id)))
                       return ChildFailed;
               }
               return ChildOk;
           })
        == ChildOk;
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
