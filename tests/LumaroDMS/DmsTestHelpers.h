#pragma once
// Folders, settings and process control for the media server's suites. Nothing here asserts.
#include "platform/com/HResult.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dms_test {

// Points the data, config, install and runtime folders into a fresh folder for the
// life of the object, switches the server's log on and admits 127.0.0.1.
class DmsFolders {
public:
    DmsFolders();
    ~DmsFolders();
    DmsFolders(const DmsFolders&) = delete;
    DmsFolders& operator=(const DmsFolders&) = delete;

    std::string DataFolder() const { return folder_.Path() + "/data/"; }
    std::string RuntimeFolder() const { return folder_.Path() + "/run/"; }
    std::string LogFile() const { return DataFolder() + "LumaroDMS.log"; }

private:
    test_support::TemporaryFolder folder_{"lumaro-dms"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Machine-hive values under the product key.
bool SetMachineString(const wchar_t* name, const std::wstring& value);
bool SetMachineDword(const wchar_t* name, DWORD value);
// A value name under "UPnPIPAddress": an address or a range the allow-list admits.
bool AllowPeers(const std::wstring& entry);

std::string ReadText(const std::string& path);

// Polls until the test holds or the time is up.
bool WaitUntil(const std::function<bool()>& test, std::chrono::milliseconds limit = std::chrono::seconds(15));

// The real program as a child, with its log read from where the run began.
class DmsProgram {
public:
    explicit DmsProgram(const DmsFolders& folders);
    ~DmsProgram();

    bool Started() const { return program_ && program_->Started(); }
    bool WaitForLog(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
    std::string Log() const;
    // SIGTERM, then the exit code (-1 when it did not end in time).
    int Stop();
    void Signal(int number) const { program_->SendSignal(number); }
    int Wait(std::chrono::milliseconds limit) { return program_->Wait(limit); }

private:
    const DmsFolders& folders_;
    std::size_t logOffset_;
    std::unique_ptr<ChildProgram> program_;
};

}
