/*
 * Looks the data group up, runs the system's groupadd when it is absent, and looks it up again.
 */
#include "LumaroInstallAction/DataGroup.h"

#include "common/TraceLog.h"
#include "platform/service/ServiceProcess.h"
#include "platform/text/Utf.h"

#include <sys/wait.h>

namespace {

constexpr char GroupAddProgram[] = "/usr/sbin/groupadd";

}

bool EnsureDataGroup()
{
    if (FindDataGroup())
        return true;
    const pid_t adding = SpawnQuietProcess({GroupAddProgram, "--system", DataGroupName()}, {});
    int status = 0;
    if (adding <= 0 || waitpid(adding, &status, 0) != adding || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GetTraceLog().Info2(L"Could not create the group ", Utf8ToWide(DataGroupName()).c_str());
    // The second lookup decides, not the exit status: a group that another process made in the
    // meantime counts as success.
    return FindDataGroup().has_value();
}
