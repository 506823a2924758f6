#include "LumaroInstallAction/DataGroup.h"

#include "common/Settings.h"
#include "common/TraceLog.h"
#include "platform/service/ServiceProcess.h"
#include "platform/text/Utf.h"

#include <grp.h>
#include <sys/wait.h>

namespace {

constexpr size_t GroupNameCharacters = 32;
constexpr char DefaultGroup[] = "lumaro";
constexpr char GroupAddProgram[] = "/usr/sbin/groupadd";

}

std::string DataGroupName()
{
    const std::wstring name = Settings::GetMachineString(L"DataGroup", GroupNameCharacters);
    return name.empty() ? DefaultGroup : WideToUtf8(name);
}

std::optional<gid_t> FindDataGroup()
{
    const group* found = getgrnam(DataGroupName().c_str());
    if (found == nullptr)
        return std::nullopt;
    return found->gr_gid;
}

bool EnsureDataGroup()
{
    if (FindDataGroup())
        return true;
    const pid_t adding = SpawnQuietProcess({GroupAddProgram, "--system", DataGroupName()}, {});
    int status = 0;
    if (adding <= 0 || waitpid(adding, &status, 0) != adding || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        GetTraceLog().Info2(L"Could not create the group ", Utf8ToWide(DataGroupName()).c_str());
    return FindDataGroup().has_value();
}
