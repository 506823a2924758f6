/*
 * Runs dialogs as child processes, either modally with their output collected or modeless with
 * lines fed to their input. Both ways start through StartDialogProgram, which gives null when no
 * dialog can be shown, and finish through EndDialogProcess, which waits, then signals with growing
 * force. RunModal keeps delivering the calling thread's messages while it waits for output, so the
 * program's windows stay responsive. FedDialog keeps the process and its channel as members
 * between calls and closes both together.
 */
#include "Lumaro/shell/DialogProgram.h"

#include "common/TraceLog.h"
#include "platform/com/UniqueFd.h"
#include "platform/fs/KnownFolders.h"
#include "platform/kernel/DescriptorHandle.h"
#include "platform/kernel/Handle.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

constexpr char kProgramName[] = "lumaro-dialog";
constexpr std::chrono::milliseconds kGrace(1000);

// The variable's value in the environment; empty when it is not set.
std::string Variable(const DialogEnvironment& environment, const std::string& name)
{
    if (!environment) {
        const char* value = std::getenv(name.c_str());
        return value != nullptr ? value : "";
    }
    // The "=" belongs to the prefix, so looking for "DISPLAY" does not match an entry such as
    // "DISPLAY_NAME=x".
    const std::string prefix = name + "=";
    for (const std::string& variable : *environment) {
        if (variable.rfind(prefix, 0) == 0)
            return variable.substr(prefix.size());
    }
    return {};
}

bool HasDisplay(const DialogEnvironment& environment)
{
    return !Variable(environment, "DISPLAY").empty() || !Variable(environment, "WAYLAND_DISPLAY").empty();
}

// Starts the program with its channel on standard input or output; null when it cannot.
std::unique_ptr<StartedProcess> StartDialogProgram(const std::vector<std::string>& arguments,
                                                   StartedProcess::Streams streams, const DialogLaunch& launch)
{
    const DialogEnvironment& environment = launch.environment;
    if (!HasDisplay(environment))
        return nullptr;
    const std::string program = launch.program.empty() ? GetExecutableFolder() + kProgramName : launch.program;
    // Tested before the start, so an absent program counts as no dialog and leaves no error in the
    // trace log.
    if (access(program.c_str(), X_OK) != 0)
        return nullptr;
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::unique_ptr<StartedProcess> process =
        StartedProcess::Start(command, streams, environment ? &*environment : nullptr);
    if (process == nullptr)
        GetTraceLog().Error(HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno)), L"The dialog program could not start");
    return process;
}

// Ends the process by its id when it has not ended within the grace time, and reaps it.
void EndDialogProcess(std::unique_ptr<StartedProcess> process, std::chrono::milliseconds grace)
{
    if (process == nullptr)
        return;
    // With a grace of 0, as after a quit, a dialog still running gets SIGTERM practically at once,
    // and SIGKILL if it outlasts two more seconds.
    process->Wait(grace);
    if (process->HasEnded())
        return;
    kill(process->Id(), SIGTERM);
    process->Wait(std::chrono::seconds(2));
    if (process->HasEnded())
        return;
    kill(process->Id(), SIGKILL);
    // SIGKILL cannot be ignored, so this loop only waits for the process to be gone and reaped.
    while (!process->HasEnded())
        process->Wait(std::chrono::seconds(1));
}

// Reads what the channel holds now; false at its end.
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
        // EAGAIN means the channel is drained but still open, so the caller waits again. A read of
        // 0 is the end of the output, and other errors are treated the same way.
        return got < 0 && errno == EAGAIN;
    }
}

}

namespace DialogProgram {

DialogAnswer RunModal(const std::vector<std::string>& arguments, const DialogLaunch& launch)
{
    DialogAnswer answer;
    std::unique_ptr<StartedProcess> process =
        StartDialogProgram(arguments, StartedProcess::Streams::QuietReadOutput, launch);
    if (process == nullptr)
        return answer;
    UniqueFd readEnd = process->TakeChannel();
    // ReadAvailable reads until nothing is left; on a blocking descriptor its last read would hang
    // and stop message delivery.
    fcntl(readEnd.Get(), F_SETFL, fcntl(readEnd.Get(), F_GETFL) | O_NONBLOCK);
    // The number is noted before the move empties readEnd; it is used for reading until the handle
    // is closed.
    const int descriptor = readEnd.Get();
    const HANDLE output = CreateDescriptorHandle(std::move(readEnd));
    std::string text;
    bool open = output != nullptr;
    while (open && !answer.quitRequested) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &output, FALSE, INFINITE, QS_ALLINPUT);
        // Index 0 is the output handle; a wake for messages comes back as WAIT_OBJECT_0 + 1 and
        // falls through to the loop below.
        if (woke == WAIT_OBJECT_0) {
            open = ReadAvailable(descriptor, text);
            continue;
        }
        if (woke == WAIT_FAILED)
            break;
        MSG message;
        // The queue is emptied completely, because the wait wakes for newly arrived input and not
        // for messages already seen and left there.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // PeekMessageW has removed the quit message, so its code is kept for the caller to
                // post again. The flag also ends the outer loop.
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
    EndDialogProcess(std::move(process), answer.quitRequested ? std::chrono::milliseconds(0) : kGrace);
    // Text received before a quit is discarded, so a half-finished answer is not taken for a
    // choice.
    if (!answer.quitRequested)
        answer.output = std::move(text);
    return answer;
}

}

bool FedDialog::Open(const std::vector<std::string>& arguments, const DialogLaunch& launch)
{
    // An object holds one dialog at a time, so opening again first ends the previous one.
    Close();
    process_ = StartDialogProgram(arguments, StartedProcess::Streams::QuietFedInput, launch);
    if (process_ == nullptr)
        return false;
    input_ = process_->TakeChannel();
    return true;
}

void FedDialog::Feed(const std::string& line)
{
    if (!input_)
        return;
    // The line break completes the line for the reader. MSG_NOSIGNAL turns a write to a dialog
    // that has gone into an error instead of a SIGPIPE that could end this program.
    const std::string text = line + "\n";
    // A dialog that stops reading never blocks the caller: that line is dropped.
    if (send(input_.Get(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
        Close();
}

void FedDialog::Close()
{
    // Dropped before the wait: with the channel still open the dialog would see no end of input
    // and would be terminated after the grace time. Moving process_ out below leaves it null, so a
    // second Close does nothing.
    input_ = UniqueFd();
    // The dialog reads to the end of its input and closes.
    EndDialogProcess(std::move(process_), kGrace);
}
