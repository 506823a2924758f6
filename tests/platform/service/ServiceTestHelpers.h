#pragma once
// Folders, the test service program and waits for the service tests. Nothing here asserts.
#include "platform/service/ServiceTypes.h"
#include "support/TemporaryFolder.h"

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace service_test {

// Points the runtime, data and config folders into a fresh folder that every
// account may enter, for the life of the object.
class ServiceFolders {
public:
    ServiceFolders();
    ~ServiceFolders();
    ServiceFolders(const ServiceFolders&) = delete;
    ServiceFolders& operator=(const ServiceFolders&) = delete;
    std::string LogFile(const std::wstring& service) const;

private:
    test_support::TemporaryFolder folder_;
};

// The test service's command line: program, name, log file and the settings.
std::vector<std::string> ServiceCommand(const ServiceFolders& folders, const std::wstring& name,
                                        const std::vector<std::string>& settings = {});
std::wstring ServiceCommandLine(const std::vector<std::string>& command);

// Runs the command as a child of the test (in the foreground).
pid_t StartForeground(const std::vector<std::string>& command);

SERVICE_STATUS_PROCESS Status(const std::wstring& name);
// Polls the status until the test holds (30 s at most); the last status read.
bool WaitForStatus(const std::wstring& name, const std::function<bool(const SERVICE_STATUS_PROCESS&)>& test,
                   SERVICE_STATUS_PROCESS* last = nullptr);
bool WaitForState(const std::wstring& name, DWORD state, SERVICE_STATUS_PROCESS* last = nullptr);

std::vector<std::string> LogLines(const std::string& file);
bool WaitForLogLine(const std::string& file, const std::string& line);

}
