/*
 * Turns a configured command line into an argument list and runs it as a program. ExpandMountWords
 * splits first and inserts the path afterwards, so the path can't change where words begin or end.
 * RunMountCommand then resolves the program name, starts it, waits for a limited time and hands a
 * program that is still running to the reaper.
 */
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
            // Refuses "%d", "%%" and a "%" at the end of a word. The words gathered so far stay in
            // the output, so a caller must not use them after false.
            if (i + 1 == word.size() || word[i + 1] != L's')
                return false;
            // The path goes in as it is and is not scanned again, so a "%" inside it is harmless.
            // With "/a b.iso", the word "image=%s" becomes the single word "image=/a b.iso".
            expanded += imagePath;
            ++i;
        }
        words.push_back(WideToUtf8(expanded));
    }
    return true;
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
    // An empty name here means the PATH lookup found nothing; it takes the same way out as a
    // failed start.
    std::unique_ptr<StartedProcess> mount =
        words.front().empty() ? nullptr : StartedProcess::Start(words, StartedProcess::Streams::Quiet);
    if (!mount) {
        GetTraceLog().Error1(E_FAIL, L"Mount command not started", commandLine.c_str());
        return E_FAIL;
    }
    mount->Wait(kMountCommandWait);
    if (!mount->HasEnded()) {
        GetTraceLog().Info2(L"Mount command still running: ", commandLine.c_str());
        // The move gives up ownership, so mount must not be used after this. An ended child has to
        // be reaped or it stays behind as a zombie process. A failure here is only logged and the
        // result is still S_OK.
        if (const std::error_code error = StartedProcess::ReapWhenEnded(std::move(mount)))
            GetTraceLog().Error(HRESULT_FROM_WIN32(Win32ErrorFromErrno(error.value())), L"Mount command left unreaped");
    }
    return S_OK;
}
