#include "Lumaro/player/MountCommand.h"

#include "common/TraceLog.h"
#include "platform/com/UniqueFd.h"
#include "platform/kernel/LastError.h"
#include "platform/service/ServiceRegistration.h"
#include "platform/shell/ShellProcess.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace {

constexpr std::chrono::milliseconds kMountCommandWait{10000};

// The words of the command line, each "%s" in them replaced by the image path, which
// stays inside its word whatever blanks or quotes it holds. False for a "%" that
// starts anything else: the setting is never handed to a formatter.
bool ExpandMountWords(const std::wstring& commandLine, const std::wstring& imagePath, std::vector<std::string>& words)
{
    for (const std::wstring& word : SplitCommandLine(commandLine)) {
        std::wstring expanded;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (word[i] != L'%') {
                expanded += word[i];
                continue;
            }
            if (i + 1 == word.size() || word[i + 1] != L's')
                return false;
            expanded += imagePath;
            ++i;
        }
        words.push_back(WideToUtf8(expanded));
    }
    return true;
}

// Waits up to the limit for the program to end (it is reaped then); false when it still runs.
bool WaitForMountProgram(pid_t pid)
{
    // Called through syscall: this C library's header declares pidfd_open without C linkage.
    const UniqueFd ending(static_cast<int>(syscall(SYS_pidfd_open, pid, 0U)));
    const auto end = std::chrono::steady_clock::now() + kMountCommandWait;
    while (!HasProcessEnded(pid)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Without a pidfd the wait goes in short steps.
        pollfd endPoll{ending.Get(), POLLIN, 0};
        poll(&endPoll, 1, static_cast<int>(ending ? left.count() : std::min<long>(left.count(), 20)));
    }
    return true;
}

// A program left running is reaped by a thread of its own when it ends, so that it
// leaves no zombie behind. Nothing else waits for it from then on.
void ReapMountProgramWhenEnded(pid_t pid)
{
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& error) {
        GetTraceLog().Error(HRESULT_FROM_WIN32(Win32ErrorFromErrno(error.code().value())),
                            L"Mount command left unreaped");
    }
}

} // namespace

HRESULT RunMountCommand(const std::wstring& commandLine, const std::wstring& imagePath)
{
    std::vector<std::string> words;
    if (!ExpandMountWords(commandLine, imagePath, words)) {
        GetTraceLog().Error1(E_INVALIDARG, L"Mount command refused: a % other than %s", commandLine.c_str());
        return E_INVALIDARG;
    }
    if (words.empty())
        return E_INVALIDARG;
    std::string program = std::move(words.front());
    words.erase(words.begin());
    if (program.find('/') == std::string::npos)
        program = FindOnPath(program);
    const pid_t pid = program.empty() ? -1 : StartProgram(program, words);
    if (pid < 0) {
        GetTraceLog().Error1(E_FAIL, L"Mount command not started", commandLine.c_str());
        return E_FAIL;
    }
    if (!WaitForMountProgram(pid)) {
        GetTraceLog().Info2(L"Mount command still running: ", commandLine.c_str());
        ReapMountProgramWhenEnded(pid);
    }
    return S_OK;
}
