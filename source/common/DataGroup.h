#pragma once
// The group whose members use the system: they share the data folder (the
// libraries, queue and art that the services and every member's main program
// write) and the named kernel objects. Its name is the machine setting
// "DataGroup", "lumaro" by default; to let a user in: `adduser <user> lumaro`.
#include <optional>
#include <string>

#include <sys/types.h>

std::string DataGroupName();

// The group's id, or none when no such group exists.
std::optional<gid_t> FindDataGroup();

// Whether this process belongs to the group: as its effective group or one of
// its supplementary groups.
bool ProcessBelongsToGroup(gid_t group);
