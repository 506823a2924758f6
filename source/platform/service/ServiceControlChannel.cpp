/*
 * Both ends of a service's control exchange over a Unix stream socket: one code goes in and one
 * error number comes back, each as four raw bytes. SendServiceControl is the client's whole side.
 * On the service's side Listen must succeed before Accept, and Accept hands over the open
 * connection that Answer later writes to, so the handler can run in between.
 */
#include "platform/service/ServiceControlChannel.h"

#include "platform/fs/PeerCredentials.h"
#include "platform/fs/ReadAll.h"
#include "platform/service/ServicePublication.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The client waits longer because the answer comes only after the service's handler has run.
constexpr int AnswerTimeoutMilliseconds = 30000;
constexpr int RequestTimeoutMilliseconds = 1000;

bool AddressOf(const std::string& path, sockaddr_un* address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // The terminating null must fit too: with the 108 bytes Linux gives sun_path, a 107-byte path
    // passes and a 108-byte one fails.
    if (path.size() >= sizeof address->sun_path) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads exactly four bytes within the time.
bool ReadWord(int descriptor, DWORD* word, int milliseconds)
{
    return ReadAll(descriptor, word, sizeof *word, milliseconds);
}

bool WriteWord(int descriptor, DWORD word)
{
    // MSG_NOSIGNAL turns a vanished peer into a failed send; without it SIGPIPE could end the
    // process.
    return send(descriptor, &word, sizeof word, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof word);
}

}

DWORD SendServiceControl(const std::wstring& name, DWORD control)
{
    sockaddr_un address;
    if (!AddressOf(ControlSocketPath(name), &address))
        return GetLastError();
    const UniqueFd connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection)
        return Win32ErrorFromErrno(errno);
    if (connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_SERVICE_NOT_ACTIVE;
    DWORD answer = 0;
    if (!WriteWord(connection.Get(), control))
        return ERROR_SERVICE_NOT_ACTIVE;
    if (!ReadWord(connection.Get(), &answer, AnswerTimeoutMilliseconds))
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    return answer;
}

ControlListener::~ControlListener()
{
    Close();
}

void ControlListener::Close()
{
    // Without a bound socket the path is left alone, so a second Close cannot remove a file that
    // another instance has made since.
    if (!socket_)
        return;
    unlink(path_.c_str());
    socket_.Reset();
}

bool ControlListener::Listen(const std::wstring& name)
{
    path_ = ControlSocketPath(name);
    sockaddr_un address;
    if (!AddressOf(path_, &address))
        return false;
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    // bind fails on a path that exists. The caller must hold the service's lock, or this would cut
    // off a live instance.
    unlink(path_.c_str());
    if (bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || chmod(path_.c_str(), 0666) != 0 || listen(listener.Get(), 8) != 0) {
        // errno is read first, since unlink may overwrite it.
        SetLastError(Win32ErrorFromErrno(errno));
        unlink(path_.c_str());
        return false;
    }
    socket_ = std::move(listener);
    return true;
}

bool ControlListener::Accept(Request* request)
{
    UniqueFd connection(accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection)
        return false;
    uid_t peer = 0;
    if (!GetPeerUser(connection.Get(), &peer))
        return false;
    if (!ReadWord(connection.Get(), &request->control, RequestTimeoutMilliseconds))
        return false;
    request->peer = peer;
    request->connection = std::move(connection);
    return true;
}

void ControlListener::Answer(const Request& request, DWORD error)
{
    WriteWord(request.connection.Get(), error);
}
