#pragma once
// The name this computer shows on the network: the host name up to its first ".",
// kept to at most 15 bytes and cut on a UTF-8 character boundary. Empty when the
// host name cannot be read.
#include <string>
#include <string_view>

std::string GetComputerName();

// The same rule applied to a given host name.
std::string ComputerNameFromHostName(std::string_view hostName);
