/*
 * Runs the media scanner against throwaway folders and a file queue this process opens too, so a
 * test can drive and observe a scan. The constructor redirects the environment and writes the
 * settings before any scanner starts; the destructor puts the environment back. In the stepwise
 * path, NewSession, Start, WaitUntilEmpty, ReplaceSession and Wait share session_ and child_, and
 * are meant to be called in that order. RunSession instead leaves session and process to a local
 * ImportQueue and touches neither member.
 */
#include "support/ScannerLauncher.h"

#include "Lumaro/shell/ImportQueue.h"
#include "common/ProgramNames.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "common/UpnpValue.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"
#include "platform/text/Utf.h"

#include <sys/random.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace test_support {

namespace {

void SetProductDword(HKEY root, const wchar_t* name, DWORD value)
{
    RegistryKey key;
    if (RegCreateKeyExW(root, Settings::ProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(), nullptr)
        != ERROR_SUCCESS)
        return;
    RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

} // namespace

GUID RandomGuid()
{
    GUID guid{};
    // A call that is interrupted or returns fewer bytes is repeated, so a partly filled GUID never
    // gets out.
    while (getrandom(&guid, sizeof(guid), 0) != static_cast<ssize_t>(sizeof(guid))) {
    }
    return guid;
}

// data_ and install_ can be built from the folders here because the header declares the folders
// first, and members are initialised in declaration order.
ScannerLauncher::ScannerLauncher(std::string program)
        : data_(dataFolder_.Path() + "/"),
          install_(installFolder_.Path() + "/"),
          program_(std::move(program))
{
    const std::pair<const char*, std::string> variables[] = {
        {"LUMARO_DATA_DIR", data_},
        {"LUMARO_CONFIG_DIR", configFolder_.Path() + "/"},
        {"LUMARO_INSTALL_DIR", install_},
    };
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv, which may invalidate getenv's pointer. An unset
        // variable is kept as nullopt, distinct from an empty one, so that the destructor unsets
        // it again.
        savedEnvironment_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    const std::wstring logSwitch = std::wstring(ProgramName::Scanner) + L"Log";
    SetProductDword(HKEY_LOCAL_MACHINE, logSwitch.c_str(), 1);
    // The probe's deadline stops a file that hangs its reader; on a machine busy with a
    // whole sanitized suite a healthy probe can outlast the default ten seconds.
    SetProductDword(HKEY_LOCAL_MACHINE, L"MediaProbeTimeout", 120000);
    // No scanner run by a test may reach the internet.
    for (const wchar_t* lookup : {L"UseAmazon", L"UseAMG", L"UseAudioScrobbler"})
        SetProductDword(HKEY_CURRENT_USER, lookup, 0);
}

ScannerLauncher::~ScannerLauncher()
{
    // child_ is still set only when neither Wait nor Kill has collected the scanner; its session
    // is then replaced and it gets up to ten seconds to end.
    if (child_) {
        ReplaceSession();
        child_->Wait(std::chrono::seconds(10));
    }
    queue_.reset();
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::wstring ScannerLauncher::WideDataFolder() const
{
    return Utf8ToWide(data_);
}

FileQueue* ScannerLauncher::Queue()
{
    if (!queue_)
        OpenFileQueue(WideDataFolder() + L"ImportQueue", &queue_);
    return queue_.get();
}

GUID ScannerLauncher::NewSession()
{
    session_ = RandomGuid();
    if (FileQueue* queue = Queue())
        queue->SetSession(session_);
    return session_;
}

bool ScannerLauncher::Start()
{
    // Only the folder of program_ counts here, whereas the other overload runs program_ itself and
    // passes session_ only if the caller puts it in the arguments.
    child_ = StartedProcess::Start(ImportQueue::ScannerCommandLine(ProgramFolder(), session_),
                                   StartedProcess::Streams::SharedOwnGroup);
    return child_ != nullptr;
}

bool ScannerLauncher::Start(const std::vector<std::string>& arguments)
{
    std::vector<std::string> commandLine{program_};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    child_ = StartedProcess::Start(commandLine, StartedProcess::Streams::SharedOwnGroup);
    return child_ != nullptr;
}

std::wstring ScannerLauncher::ProgramFolder() const
{
    return Utf8ToWide(std::filesystem::path(program_).parent_path().string() + "/");
}

bool ScannerLauncher::WaitUntilEmpty(std::chrono::milliseconds limit)
{
    FileQueue* queue = Queue();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (queue && std::chrono::steady_clock::now() < end) {
        LONG count = -1;
        // A failed count is treated as not empty and tried again after 5 ms.
        if (SUCCEEDED(queue->GetCount(session_, &count)) && count == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void ScannerLauncher::ReplaceSession()
{
    if (FileQueue* queue = Queue()) {
        const GUID next = RandomGuid();
        // session_ moves on only when the queue accepted the change, so later counts still ask for
        // the session the queue holds.
        if (SUCCEEDED(queue->ReplaceSession(session_, next)))
            session_ = next;
    }
}

int ScannerLauncher::Wait(std::chrono::milliseconds limit)
{
    if (!child_)
        return -1;
    const int exitCode = child_->Wait(limit);
    if (exitCode == -1) {
        kill(child_->Id(), SIGKILL);
        child_->Wait(std::chrono::seconds(10));
    }
    // With child_ gone, a second Wait returns -1 at once and the destructor leaves the session
    // alone.
    child_.reset();
    return exitCode;
}

bool ScannerLauncher::Kill()
{
    if (!child_)
        return false;
    kill(child_->Id(), SIGKILL);
    child_->Wait(std::chrono::seconds(10));
    child_.reset();
    return true;
}

int ScannerLauncher::RunSession()
{
    ImportQueue launcher;
    if (FAILED(launcher.Start(ProgramFolder(), WideDataFolder())))
        return -1;
    FileQueue* queue = Queue();
    const auto end = std::chrono::steady_clock::now() + StuckLimit;
    bool drained = false;
    while (queue && !drained && std::chrono::steady_clock::now() < end) {
        const GUID session = launcher.Session();
        LONG count = -1;
        // The session is read afresh on each pass, and while it is still the default GUID the
        // queue is not asked.
        drained = session != GUID{} && SUCCEEDED(queue->GetCount(session, &count)) && count == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    launcher.Stop();
    const int exitCode = launcher.WaitForScanner(std::chrono::seconds(30));
    // A scanner that ended with 0 still yields -1 if the queue was never seen empty.
    return drained ? exitCode : -1;
}

std::string ScannerLauncher::LogText() const
{
    std::ifstream file(GetTraceLogPath(ProgramName::Scanner), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace test_support
