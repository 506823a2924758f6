#pragma once
// The group whose members use the system: they share the data folder (the
// libraries, queue and art that the services and every member's main program
// write). Its name is the machine setting "DataGroup", "lumaro" by default; to let
// a user in: `adduser <user> lumaro`.
#include <optional>
#include <string>

#include <sys/types.h>

std::string DataGroupName();

// The group's id, or none when no such group exists.
std::optional<gid_t> FindDataGroup();

// Creates the group as a system group ("groupadd --system") when it is missing;
// false when it is still missing afterwards.
bool EnsureDataGroup();
