#include "DmsTestHelpers.h"

#include "common/ProgramNames.h"
#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <csignal>

namespace dms_test {

namespace {

bool SetMachineValue(const std::wstring& keyPath, const wchar_t* name, DWORD type, const BYTE* data, DWORD size)
{
    RegistryKey key;
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                           nullptr, key.Put(), nullptr)
            == ERROR_SUCCESS
        && RegSetValueExW(key.Get(), name, 0, type, data, size) == ERROR_SUCCESS;
}

}

DmsFolders::DmsFolders()
{
    const std::pair<const char*, std::string> variables[] = {
        {"LUMARO_DATA_DIR", DataFolder()},
        {"LUMARO_CONFIG_DIR", folder_.Path() + "/config/"},
        {"LUMARO_INSTALL_DIR", folder_.Path() + "/install/"},
        {"LUMARO_RUNTIME_DIR", RuntimeFolder()},
    };
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
        std::filesystem::create_directories(value);
    }
    const std::wstring logSwitch = std::wstring(ProgramName::MediaServer) + L"Log";
    SetMachineDword(logSwitch.c_str(), 1);
    AllowPeers(L"127.0.0.1");
}

DmsFolders::~DmsFolders()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

bool SetMachineString(const wchar_t* name, const std::wstring& value)
{
    return SetMachineValue(Settings::ProductKey, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool SetMachineDword(const wchar_t* name, DWORD value)
{
    return SetMachineValue(Settings::ProductKey, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
}

bool AllowPeers(const std::wstring& entry)
{
    const std::wstring empty;
    return SetMachineValue(std::wstring(Settings::ProductKey) + L"\\UPnPIPAddress", entry.c_str(), REG_SZ,
                           reinterpret_cast<const BYTE*>(empty.c_str()), sizeof(wchar_t));
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WaitUntil(const std::function<bool()>& test, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!test()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

DmsProgram::DmsProgram(const DmsFolders& folders)
        : folders_(folders),
          logOffset_(ReadText(folders.LogFile()).size()),
          program_(std::make_unique<ChildProgram>(LUMARO_DMS_PROGRAM, std::vector<std::string>{},
                                                  std::vector<std::string>{"LSAN_OPTIONS=exitcode=23"}))
{}

DmsProgram::~DmsProgram()
{
    if (Started())
        Stop();
}

std::string DmsProgram::Log() const
{
    return ReadText(folders_.LogFile()).substr(logOffset_);
}

bool DmsProgram::WaitForLog(const std::string& text, std::chrono::milliseconds limit) const
{
    return WaitUntil([&] { return Log().find(text) != std::string::npos; }, limit);
}

int DmsProgram::Stop()
{
    program_->SendSignal(SIGTERM);
    const int exitCode = program_->Wait(std::chrono::seconds(30));
    program_.reset();
    return exitCode;
}

}
