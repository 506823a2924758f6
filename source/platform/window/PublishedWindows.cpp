/*
 * Lets processes of one user find each other's windows by class name and message them over Unix
 * sockets. On the receiving side one server thread polls the listeners of the published windows,
 * checks each request against the sender's user and the window's accepted messages, and hands it
 * to the window's own thread; answers to sends come back through the server thread's queue and go
 * out on the waiting connection. On the calling side a class is looked up once to get an
 * odd-numbered handle, and each send or post then opens a connection of its own.
 */
#include "platform/window/PublishedWindows.h"

#include "platform/fs/FileLock.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/PeerCredentials.h"
#include "platform/fs/ReadAll.h"
#include "platform/kernel/DescriptorHandle.h"
#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LocalEvent.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/ThreadQueues.h"
#include "platform/window/WindowTable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr mode_t kPublicationFolderMode = 0700;
constexpr mode_t kPublicationLockMode = 0600;
// How long a connected client may take to write its request.
constexpr int kRequestMilliseconds = 1000;

// A kSend connection stays open for an eight-byte result, while a kPost connection closes with no
// reply.
enum RequestKind : uint32_t {
    kPost = 1,
    kSend = 2,
};

// Written to the socket as raw bytes. Fixed-width fields ordered 4 + 4 + 8 + 8 give 24 bytes
// without padding, so both processes must agree on this exact layout.
struct Request {
    uint32_t kind;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

bool SendAll(int socket, const void* bytes, std::size_t count)
{
    // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which by
    // default ends the process. A partial write counts as failure.
    return send(socket, bytes, count, MSG_NOSIGNAL) == static_cast<ssize_t>(count);
}

bool MakePrivateFolder(const std::string& path)
{
    // An existing folder counts as success, since later publications find it there. mkdir makes
    // one level only, so the parent folder has to be made first.
    return mkdir(path.c_str(), kPublicationFolderMode) == 0 || errno == EEXIST;
}

std::string PublicationFolder()
{
    return GetRuntimeFolder() + "windows/";
}

// Where a class is published, without the ending (".socket", ".lock"); empty when the
// class name cannot be a file name. Class names compare without regard to case.
std::string PublicationPath(const std::wstring& className)
{
    std::wstring key(className);
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    const std::string name = WideToUtf8(key);
    // A slash or a leading dot could lead out of the folder or name a hidden file. For a usable
    // name such as "MainFrame" the path ends in "windows/mainframe".
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos)
        return {};
    return PublicationFolder() + name;
}

bool SocketAddressOf(const std::string& path, sockaddr_un* address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // The terminating null needs a place too: with Linux's 108-byte sun_path the longest path that
    // fits has 107 bytes, including the ".socket" ending.
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

UniqueFd Connect(const std::string& socketPath)
{
    sockaddr_un address;
    if (!SocketAddressOf(socketPath, &address))
        return UniqueFd();
    UniqueFd connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection && connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        connection.Reset();
    return connection;
}

// Shared between the server's list and the copy Loop works from, so the listener stays open until
// the last of them lets go. The window, thread and path don't change once it is in the list.
struct Publication {
    HWND window = nullptr;
    DWORD threadId = 0;
    std::string socketPath;
    FileLock lock;
    UniqueFd listener;
    // Guarded by the server's lock_, because Accept may replace it while the server thread checks
    // a request. Empty means that every message is refused.
    std::vector<UINT> accepted;
};

// A send from another process that the window's thread has yet to answer.
struct PendingSend {
    UniqueFd connection;
    std::shared_ptr<SentMessage> sent;
};

// The process's published windows and the thread that takes their connections. The
// thread runs while at least one window is published.
class PublicationServer {
public:
    void Publish(HWND window, DWORD threadId, const std::wstring& className);
    // Removes the windows `select` picks; stops the thread when none is left.
    template <class Select>
    void Unpublish(Select select);
    void Accept(HWND window, std::vector<UINT> messages);
    void SetSink(RemoteRefusalSink sink) { sink_.store(sink); }

private:
    static DWORD Run(void* server);
    void Loop();
    void Serve(const Publication& publication, const std::shared_ptr<MessageQueue>& queue,
               std::vector<PendingSend>& pending);
    bool Allows(const Publication& publication, uid_t sender, UINT message);
    void Refuse(HWND window, UINT message, uid_t sender) const;

    // Held across a whole publish or unpublish, so the thread's start and stop never overlap.
    std::mutex lifecycle_;
    // Guards the list, the accepted messages and stopping_. It is taken after lifecycle_ when both
    // are needed, and is never held while waiting for the thread, which needs it to see stopping_.
    std::mutex lock_;
    std::vector<std::shared_ptr<Publication>> publications_;
    bool stopping_ = false;
    // An eventfd that gets Loop out of poll after the list changes. It is made once and kept when
    // the thread stops, so a later thread uses it again.
    UniqueFd wake_;
    // Non-null while a server thread is running or about to be waited for; changed only with
    // lifecycle_ held.
    HANDLE thread_ = nullptr;
    std::atomic<RemoteRefusalSink> sink_{nullptr};
};

PublicationServer& TheServer()
{
    static Immortal<PublicationServer> server;
    return *server;
}

void PublicationServer::Publish(HWND window, DWORD threadId, const std::wstring& className)
{
    const std::string path = PublicationPath(className);
    if (path.empty() || !MakePrivateFolder(GetRuntimeFolder()) || !MakePrivateFolder(PublicationFolder()))
        return;
    auto publication = std::make_shared<Publication>();
    publication->window = window;
    publication->threadId = threadId;
    publication->socketPath = path + ".socket";
    sockaddr_un address;
    // A live process that holds the lock keeps the name; a dead one's socket is replaced.
    if (!SocketAddressOf(publication->socketPath, &address)
        || !publication->lock.Acquire(path + ".lock", kPublicationLockMode))
        return;
    // Non-blocking, so that accept4 in Serve returns at once if the client has already gone,
    // instead of holding up the other windows.
    publication->listener.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // bind fails when the path exists, even if nobody listens there. This must come after the lock
    // is taken, or it could remove the socket of a live process.
    unlink(publication->socketPath.c_str());
    if (!publication->listener
        || bind(publication->listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(publication->listener.Get(), 16) != 0)
        return;
    std::lock_guard lifecycle(lifecycle_);
    {
        std::lock_guard guard(lock_);
        publications_.push_back(std::move(publication));
        if (thread_) {
            // The running thread is polling the old set of listeners; waking it makes it copy the
            // list again and include the new one.
            SignalDescriptor(wake_.Get());
            return;
        }
        if (!wake_)
            wake_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        // The last Unpublish left this true, and a new thread would leave its loop on the first
        // pass.
        stopping_ = false;
    }
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

template <class Select>
void PublicationServer::Unpublish(Select select)
{
    // Most windows, and the server's own thread as it ends, have nothing published.
    {
        // This early return also prevents a deadlock: the stopping caller holds lifecycle_ while
        // it waits for the server thread, so that thread must not ask for lifecycle_ as it ends.
        std::lock_guard guard(lock_);
        if (std::none_of(publications_.begin(), publications_.end(),
                         [&](const auto& publication) { return select(*publication); }))
            return;
    }
    // The list may have changed between the two locks, so the selection is made again below.
    std::lock_guard lifecycle(lifecycle_);
    HANDLE stopped = nullptr;
    {
        std::lock_guard guard(lock_);
        // A partition, not remove_if: the publications taken out are still needed here.
        const auto removed = std::stable_partition(publications_.begin(), publications_.end(),
                                                   [&](const auto& publication) { return !select(*publication); });
        if (removed == publications_.end())
            return;
        for (auto it = removed; it != publications_.end(); ++it) {
            // The socket goes before the lock is released. In the other order a new process could
            // take the name and bind its socket, and this unlink would then delete it.
            unlink((*it)->socketPath.c_str());
            (*it)->lock.Release();
        }
        publications_.erase(removed, publications_.end());
        if (publications_.empty()) {
            stopping_ = true;
            std::swap(stopped, thread_);
        }
    }
    // Needed even when the thread goes on: its copied list keeps the removed listeners open until
    // it wakes and takes a new copy.
    SignalDescriptor(wake_.Get());
    if (stopped) {
        // lock_ is free again here, so Loop can take it, see stopping_ and end. Waiting under
        // lifecycle_ keeps a Publish from starting a second thread meanwhile.
        WaitForSingleObject(stopped, INFINITE);
        CloseHandle(stopped);
    }
}

void PublicationServer::Accept(HWND window, std::vector<UINT> messages)
{
    std::lock_guard guard(lock_);
    for (const auto& publication : publications_) {
        // Replaces the earlier list rather than adding to it; a window that is not published is
        // left without one.
        if (publication->window == window)
            publication->accepted = messages;
    }
}

DWORD PublicationServer::Run(void* server)
{
    static_cast<PublicationServer*>(server)->Loop();
    return 0;
}

void PublicationServer::Loop()
{
    // Answers of the windows' threads arrive through this thread's own queue.
    const std::shared_ptr<MessageQueue> queue = CurrentQueue();
    std::vector<PendingSend> pending;
    while (queue) {
        std::vector<std::shared_ptr<Publication>> current;
        {
            std::lock_guard guard(lock_);
            if (stopping_)
                break;
            // Copied so that poll and Serve run without lock_, leaving other threads free to
            // publish, unpublish or change the accepted messages.
            current = publications_;
        }
        // Two fixed entries come first, so publication i is at i + 2: with two windows published,
        // their listeners are entries 2 and 3.
        std::vector<pollfd> descriptors{{wake_.Get(), POLLIN, 0}, {queue->WakeDescriptor(), POLLIN, 0}};
        for (const auto& publication : current)
            descriptors.push_back({publication->listener.Get(), POLLIN, 0});
        // After an interrupted poll the revents are still zero, so the pass below serves no
        // listener and the loop polls again.
        if (poll(descriptors.data(), descriptors.size(), -1) < 0 && errno != EINTR)
            break;
        uint64_t count = 0;
        // Reading resets the eventfd's counter to zero; otherwise poll would return at once
        // forever. With nothing signalled the non-blocking read just fails.
        static_cast<void>(!read(wake_.Get(), &count, sizeof count));
        // Drained before the answers are checked, so an answer that arrives during the check wakes
        // the next poll instead of being lost.
        queue->DrainWake();
        // Erasing an answered send also closes its connection. If the client has gone, the failed
        // write is ignored and the entry still goes.
        std::erase_if(pending, [](PendingSend& send) {
            if (!send.sent->IsDone())
                return false;
            const int64_t result = send.sent->Result();
            SendAll(send.connection.Get(), &result, sizeof result);
            return true;
        });
        for (std::size_t i = 0; i < current.size(); ++i) {
            if (descriptors[i + 2].revents & POLLIN)
                Serve(*current[i], queue, pending);
        }
    }
}

void PublicationServer::Serve(const Publication& publication, const std::shared_ptr<MessageQueue>& queue,
                              std::vector<PendingSend>& pending)
{
    // Takes one connection per pass. Others still waiting keep the listener readable, so the next
    // poll returns for them.
    UniqueFd connection(accept4(publication.listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    uid_t sender = 0;
    Request request{};
    if (!connection || !GetPeerUser(connection.Get(), &sender)
        || !ReadAll(connection.Get(), &request, sizeof request, kRequestMilliseconds))
        return;
    const int64_t refused = 0;
    // Checked before the kind, so a refused post is reported too, though only a send gets the 0
    // written back.
    if (!Allows(publication, sender, request.message)) {
        Refuse(publication.window, request.message, sender);
        if (request.kind == kSend)
            SendAll(connection.Get(), &refused, sizeof refused);
        return;
    }
    const MSG message{publication.window,
                      request.message,
                      static_cast<WPARAM>(request.wParam),
                      static_cast<LPARAM>(request.lParam),
                      0,
                      {}};
    if (request.kind == kPost) {
        PostMessageW(message.hwnd, message.message, message.wParam, message.lParam);
        return;
    }
    const std::shared_ptr<WindowRecord> record = FindWindowRecord(publication.window);
    auto sent = std::make_shared<SentMessage>(message, queue);
    // An unknown kind, a destroyed window or a queue that does not take the message is answered
    // with 0 at once, so the client does not wait.
    if (request.kind != kSend || !record || !record->queue->Send(sent)) {
        SendAll(connection.Get(), &refused, sizeof refused);
        return;
    }
    // The result is not awaited here: Loop sends it when it is done, so one slow window procedure
    // does not hold up requests to other windows.
    pending.push_back({std::move(connection), std::move(sent)});
}

bool PublicationServer::Allows(const Publication& publication, uid_t sender, UINT message)
{
    if (sender != geteuid())
        return false;
    std::lock_guard guard(lock_);
    return std::find(publication.accepted.begin(), publication.accepted.end(), message) != publication.accepted.end();
}

void PublicationServer::Refuse(HWND window, UINT message, uid_t sender) const
{
    if (const RemoteRefusalSink sink = sink_.load())
        sink(window, message, sender);
}

// The handles that stand for windows of other processes: odd numbers, where the
// process's own windows have even ones.
struct RemoteHandles {
    std::mutex lock;
    // Stepping by 2 keeps the numbers odd: 0x10001, 0x10003 and so on.
    std::uintptr_t next = 0x10001;
    // The two maps are inverses and are filled together under the lock. Entries are never removed,
    // so a handle keeps its meaning after the publishing process ends.
    std::map<std::string, HWND> byPath;
    std::map<HWND, std::string> paths;
};

RemoteHandles& TheRemoteHandles()
{
    static Immortal<RemoteHandles> handles;
    return *handles;
}

// The socket of the class a remote handle stands for; empty for any other handle.
std::string RemoteSocketPath(HWND window)
{
    RemoteHandles& handles = TheRemoteHandles();
    std::lock_guard guard(handles.lock);
    const auto found = handles.paths.find(window);
    return found != handles.paths.end() ? found->second + ".socket" : std::string();
}

UniqueFd SendRequest(HWND window, RequestKind kind, UINT message, WPARAM wParam, LPARAM lParam)
{
    UniqueFd connection = Connect(RemoteSocketPath(window));
    const Request request{kind, message, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
    if (connection && !SendAll(connection.Get(), &request, sizeof request))
        connection.Reset();
    return connection;
}

}

void AcceptRemoteMessages(HWND window, std::vector<UINT> messages)
{
    TheServer().Accept(window, std::move(messages));
}

void SetRemoteRefusalSink(RemoteRefusalSink sink)
{
    TheServer().SetSink(sink);
}

void PublishWindow(HWND window, const std::wstring& className)
{
    // Records the calling thread as the owner, so this must run on the window's own thread for
    // UnpublishWindowsOfThread to find it.
    TheServer().Publish(window, GetCurrentThreadId(), className);
}

void UnpublishWindow(HWND window)
{
    TheServer().Unpublish([window](const Publication& publication) { return publication.window == window; });
}

void UnpublishWindowsOfThread(DWORD threadId)
{
    TheServer().Unpublish([threadId](const Publication& publication) { return publication.threadId == threadId; });
}

HWND FindPublishedWindow(const std::wstring& className)
{
    const std::string path = PublicationPath(className);
    struct stat status {};
    // The held lock shows that a process is alive behind the name; the socket test covers the
    // moment when the lock is taken but nothing is bound yet.
    if (path.empty() || !IsFileLocked(path + ".lock") || stat((path + ".socket").c_str(), &status) != 0
        || !S_ISSOCK(status.st_mode))
        return nullptr;
    RemoteHandles& handles = TheRemoteHandles();
    std::lock_guard guard(handles.lock);
    // Inserts only for a new path. Paths are in lower case, so "Main" and "MAIN" share one handle,
    // and a repeated lookup uses up no number.
    const auto [found, added] = handles.byPath.try_emplace(path, reinterpret_cast<HWND>(handles.next));
    if (added) {
        handles.paths.emplace(found->second, path);
        handles.next += 2;
    }
    return found->second;
}

bool IsPublishedWindowHandle(HWND window)
{
    // The parity test spares the process's own windows the lock and the lookup. An odd value that
    // was never handed out, such as HWND_TOPMOST (-1), fails the second test.
    return (reinterpret_cast<std::uintptr_t>(window) & 1) != 0 && !RemoteSocketPath(window).empty();
}

LRESULT SendToPublishedWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    UniqueFd connection = SendRequest(window, kSend, message, wParam, lParam);
    // Kept as a plain number because the handle takes over the descriptor on the next line; it is
    // valid for as long as `answer` lives.
    const int socket = connection.Get();
    const UniqueHandle answer(connection ? CreateDescriptorHandle(std::move(connection)) : nullptr);
    if (!answer)
        return 0;
    // The receiver may send back to this thread while it waits.
    for (;;) {
        const HANDLE handle = answer.Get();
        const DWORD woken = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woken == WAIT_OBJECT_0) {
            int64_t result = 0;
            // A connection that closes before all eight bytes arrive gives 0, the same as a
            // refusal.
            return ReadAll(socket, &result, sizeof result, 0) ? static_cast<LRESULT>(result) : 0;
        }
        if (woken != WAIT_OBJECT_0 + 1)
            return 0;
        MSG ignored;
        // Peeking is what delivers the waiting sent messages; PM_NOREMOVE leaves posted ones for
        // the thread's own loop. Without this call the wait would return at once again and again.
        PeekMessageW(&ignored, nullptr, 0, 0, PM_NOREMOVE);
    }
}

BOOL PostToPublishedWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The connection closes as soon as the request is written. TRUE therefore means that it was
    // sent, not that the window accepts the message.
    if (!SendRequest(window, kPost, message, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}
