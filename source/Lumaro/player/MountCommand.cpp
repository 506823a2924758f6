#include "Lumaro/player/MountCommand.h"

#include "common/TraceLog.h"
#include "platform/kernel/LastError.h"
#include "platform/service/ServiceRegistration.h"
#include "platform/shell/ShellProcess.h"
#include "platform/shell/StartedProcess.h"
#include "platform/text/Utf.h"

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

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

// A program left running is reaped by a thread of its own when it ends, so that it
// leaves no zombie behind. Nothing else waits for it from then on.
void ReapMountProgramWhenEnded(std::unique_ptr<StartedProcess> program)
{
    try {
        std::thread([program = std::move(program)] {
            while (!program->HasEnded())
                program->Wait(std::chrono::hours(1));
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
    if (words.front().find('/') == std::string::npos)
        words.front() = FindOnPath(words.front());
    std::unique_ptr<StartedProcess> mount =
        words.front().empty() ? nullptr : StartedProcess::Start(words, StartedProcess::Streams::Quiet);
    if (!mount) {
        GetTraceLog().Error1(E_FAIL, L"Mount command not started", commandLine.c_str());
        return E_FAIL;
    }
    mount->Wait(kMountCommandWait);
    if (!mount->HasEnded()) {
        GetTraceLog().Info2(L"Mount command still running: ", commandLine.c_str());
        ReapMountProgramWhenEnded(std::move(mount));
    }
    return S_OK;
}
