/*
 * Feeds the buttons lircd reports to a window. Start connects, stores the target and the repeat
 * interval, then launches a reader thread whose loop cuts the byte stream into lines, parses them
 * and posts each button as a heap object with WM_INPUT. Stop waits for that thread before it
 * closes the socket, so the loop can keep using the handle and descriptor it fetched once at its
 * beginning.
 */
#include "platform/input/LircReader.h"

#include "platform/kernel/DescriptorHandle.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

#include <fcntl.h>
#include <lirc/lirc_client.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sstream>

namespace {

// lircd's lines are short; a longer one is not lircd speaking and is dropped.
constexpr std::size_t kLongestLine = 1024;

}

LircReader::~LircReader()
{
    Stop();
}

bool LircReader::ParseLine(const std::string& line, std::string* name, std::string* remote)
{
    std::istringstream words(line);
    std::string code;
    std::string repeat;
    std::string extra;
    // Exactly four words make a button line: "00f4 01 KEY_UP tv" gives the name KEY_UP and the
    // remote tv, while a one-word line or a fifth word fails. The outputs may be partly written
    // even when the answer is false.
    if (!(words >> code >> repeat >> *name >> *remote) || words >> extra)
        return false;
    return code.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos
        && repeat.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

bool LircReader::Start(HWND target, DWORD interval)
{
    Stop();
    // Only the socket is used: the user's lircrc plays no part.
    UniqueFd descriptor(lirc_get_local_socket(nullptr, 1));
    if (descriptor.Get() < 0)
        return false;
    fcntl(descriptor.Get(), F_SETFD, FD_CLOEXEC);
    socket_.Reset(CreateDescriptorHandle(std::move(descriptor)));
    if (!socket_.Get())
        return false;
    target_ = target;
    repeats_.SetInterval(interval);
    // The thread reads socket_, target_ and repeats_, so all three are set before it starts.
    if (FAILED(reader_.Start(ReadLoop, this))) {
        socket_.Reset();
        return false;
    }
    return true;
}

void LircReader::Stop()
{
    if (!IsConnected())
        return;
    reader_.StopAndWait();
    socket_.Reset();
}

DWORD LircReader::ReadLoop(void* reader)
{
    static_cast<LircReader*>(reader)->Read();
    return 0;
}

void LircReader::Read()
{
    const HANDLE socket = socket_.Get();
    const int fd = GetHandleDescriptor(socket);
    std::string pending;
    for (;;) {
        // Waiting on the message queue as well as the socket lets a posted WM_QUIT end a reader
        // that would otherwise sleep until lircd sends something.
        const DWORD woken = MsgWaitForMultipleObjects(1, &socket, FALSE, INFINITE, QS_POSTMESSAGE);
        if (woken == WAIT_OBJECT_0 + 1) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT)
                    return;
            }
            continue;
        }
        char buffer[512];
        const ssize_t count = woken == WAIT_OBJECT_0 ? read(fd, buffer, sizeof(buffer)) : -1;
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (count <= 0) {
            PostMessageW(target_, WM_INPUT, 0, 0);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        // A read may end in the middle of a line, so the unfinished tail stays in pending: "00f4
        // 00 KEY_U" waits there until "P tv" and its newline arrive.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            TakeLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        if (pending.size() > kLongestLine)
            pending.clear();
    }
}

void LircReader::TakeLine(const std::string& line)
{
    std::string name;
    std::string remote;
    if (line.size() > kLongestLine || !ParseLine(line, &name, &remote))
        return;
    auto button = std::make_unique<LircButton>();
    // The remote is part of the code, so the same key on two remotes is not taken for a held
    // button. This must run before the name is moved away.
    button->repeat = repeats_.IsRepeat(Utf8ToWide(name + " " + remote));
    button->name = std::move(name);
    // The handler owns the button only once the post succeeds; otherwise the unique_ptr still
    // frees it here.
    if (PostMessageW(target_, WM_INPUT, 0, reinterpret_cast<LPARAM>(button.get())))
        static_cast<void>(button.release());
}

void DiscardQueuedLircButtons(HWND window)
{
    MSG message;
    while (PeekMessageW(&message, window, WM_INPUT, WM_INPUT, PM_REMOVE))
        delete reinterpret_cast<LircButton*>(message.lParam);
}
