/*
 * Finds programs on PATH and starts them directly from an argument list. OpenWithParameters runs
 * an executable itself and falls back to the desktop's opener for the rest, returning a handle on
 * the process; ShellOpen goes straight to the opener and reports only whether it started.
 */
#include "platform/shell/ShellProcess.h"

#include "platform/service/ServiceProcess.h"
#include "platform/service/ServiceRegistration.h"
#include "platform/text/Utf.h"

#include <cstdlib>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry stands for the current folder.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

BOOL ShellOpen(const std::wstring& target)
{
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty())
        return FALSE;
    // The opener and what it starts outlive the set-up's terminal.
    return SpawnQuietProcess({opener, WideToUtf8(target)}, {}, true) > 0;
}

std::unique_ptr<StartedProcess> OpenWithParameters(const std::wstring& file, const std::wstring& parameters)
{
    std::string path = WideToUtf8(file);
    // A name not found on PATH is kept as it is and then tried relative to the current folder.
    if (path.find('/') == std::string::npos) {
        if (std::string found = FindOnPath(path); !found.empty())
            path = std::move(found);
    }
    struct stat status {};
    // Folders pass the X_OK test too, so only regular files are run.
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0) {
        std::vector<std::string> arguments{path};
        for (const std::wstring& parameter : SplitCommandLine(parameters))
            arguments.push_back(WideToUtf8(parameter));
        return StartedProcess::Start(arguments, StartedProcess::Streams::Quiet);
    }
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty())
        return nullptr;
    return StartedProcess::Start({opener, path}, StartedProcess::Streams::Quiet);
}
