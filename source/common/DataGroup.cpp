/*
 * Finds the group that shares the system's data and tells whether the process is in it. The name
 * comes from the machine setting or the default, and FindDataGroup looks its id up in the system's
 * group database on each call.
 */
#include "common/DataGroup.h"

#include "common/Settings.h"
#include "platform/text/Utf.h"

#include <cerrno>
#include <vector>

#include <grp.h>
#include <unistd.h>

namespace {

constexpr size_t DataGroupNameCharacters = 32;
constexpr char DefaultDataGroup[] = "lumaro";
// Where sysconf gives no size, the buffer for one group entry starts at this and doubles.
constexpr size_t GroupEntryBufferStart = 1024;
constexpr size_t GroupEntryBufferLimit = 1 << 20;

}

std::string DataGroupName()
{
    const std::wstring name = Settings::GetMachineString(L"DataGroup", DataGroupNameCharacters);
    return name.empty() ? DefaultDataGroup : WideToUtf8(name);
}

std::optional<gid_t> FindDataGroup()
{
    // The reentrant call: every thread that makes a shared object asks.
    const std::string name = DataGroupName();
    const long suggested = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : GroupEntryBufferStart);
    for (;;) {
        struct group entry {};
        struct group* found = nullptr;
        const int error = getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
        // Only a buffer that is too small is retried: from 1024 bytes, ten doublings reach the
        // limit of 1048576, where ERANGE counts as a failure.
        if (error == ERANGE && buffer.size() < GroupEntryBufferLimit) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A missing group is reported as error 0 with a null result, so both must be checked.
        if (error != 0 || found == nullptr)
            return std::nullopt;
        return found->gr_gid;
    }
}

bool ProcessBelongsToGroup(gid_t group)
{
    // Checked apart because getgroups need not list the effective group.
    if (getegid() == group)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int filled = getgroups(count, groups.data());
    // If the second call fails, filled is -1 and the loop does not run.
    for (int at = 0; at < filled; ++at) {
        if (groups[static_cast<size_t>(at)] == group)
            return true;
    }
    return false;
}
