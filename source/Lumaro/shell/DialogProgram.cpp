#include "Lumaro/shell/DialogProgram.h"

#include "common/TraceLog.h"
#include "platform/com/UniqueFd.h"
#include "platform/kernel/DescriptorHandle.h"
#include "platform/kernel/Handle.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Wait.h"
#include "platform/service/ServiceProcess.h"
#include "platform/shell/ShellProcess.h"
#include "platform/window/Messages.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr char kProgramName[] = "zenity";
constexpr int kGraceMilliseconds = 1000;

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Starts the program with the pipe end moved onto the standard stream `stream`; the
// process id, or -1.
pid_t StartDialogProgram(const std::vector<std::string>& arguments, int pipeEnd, int stream)
{
    if (!HasDisplay())
        return -1;
    const std::string program = FindOnPath(kProgramName);
    if (program.empty())
        return -1;
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t pid = SpawnQuietProcess(command, {{pipeEnd, stream}});
    if (pid < 0)
        GetTraceLog().Error(HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno)), L"The dialog program could not start");
    return pid;
}

// Ends the process by its id when it has not ended within the grace time, and reaps it.
void EndDialogProcess(pid_t pid, int graceMilliseconds)
{
    if (pid <= 0)
        return;
    for (int waited = 0; waited < graceMilliseconds && !HasProcessEnded(pid); waited += 10)
        usleep(10000);
    if (HasProcessEnded(pid))
        return;
    kill(pid, SIGTERM);
    for (int tries = 0; tries < 200 && !HasProcessEnded(pid); ++tries)
        usleep(10000);
    if (!HasProcessEnded(pid)) {
        kill(pid, SIGKILL);
        while (!HasProcessEnded(pid))
            usleep(1000);
    }
}

// Reads what the pipe holds now; false at its end.
bool ReadAvailable(int descriptor, std::string& output)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof(buffer));
        if (got > 0) {
            output.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && errno == EAGAIN;
    }
}

}

namespace DialogProgram {

bool IsAvailable()
{
    return HasDisplay() && !FindOnPath(kProgramName).empty();
}

DialogAnswer RunModal(const std::vector<std::string>& arguments)
{
    DialogAnswer answer;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return answer;
    UniqueFd readEnd(ends[0]);
    const pid_t pid = StartDialogProgram(arguments, ends[1], STDOUT_FILENO);
    close(ends[1]);
    if (pid < 0)
        return answer;
    fcntl(readEnd.Get(), F_SETFL, fcntl(readEnd.Get(), F_GETFL) | O_NONBLOCK);
    const int descriptor = readEnd.Get();
    const HANDLE output = CreateDescriptorHandle(std::move(readEnd));
    std::string text;
    bool open = output != nullptr;
    while (open && !answer.quitRequested) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &output, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            open = ReadAvailable(descriptor, text);
            continue;
        }
        if (woke == WAIT_FAILED)
            break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                answer.quitRequested = true;
                answer.quitCode = static_cast<int>(message.wParam);
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (output != nullptr)
        CloseHandle(output);
    // A dialog that closed its output ends by itself; one still open at a quit is ended.
    EndDialogProcess(pid, answer.quitRequested ? 0 : kGraceMilliseconds);
    if (!answer.quitRequested)
        answer.output = std::move(text);
    return answer;
}

}

bool FedDialog::Open(const std::vector<std::string>& arguments)
{
    Close();
    // A socket, so that a write after the dialog has gone fails instead of raising SIGPIPE.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    pid_ = StartDialogProgram(arguments, ends[0], STDIN_FILENO);
    close(ends[0]);
    if (pid_ < 0) {
        close(ends[1]);
        return false;
    }
    input_ = ends[1];
    return true;
}

void FedDialog::Feed(const std::string& line)
{
    if (input_ < 0)
        return;
    const std::string text = line + "\n";
    // A dialog that stops reading never blocks the caller: that line is dropped.
    if (send(input_, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
        Close();
}

void FedDialog::Close()
{
    if (input_ >= 0)
        close(input_);
    input_ = -1;
    // The dialog reads to the end of its input and closes.
    EndDialogProcess(pid_, kGraceMilliseconds);
    pid_ = -1;
}
