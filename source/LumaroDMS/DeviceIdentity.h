#pragma once
// The device's identity: its UDN and serial number, as written by the install phase
// under the machine hive ("UPnPUDN", "UPnPSerialNum"; the user hive is not read, and
// nothing is written back). A missing or empty value gets a random one for this run.
// The text form is 8, 4 and 20 lower-case hexadecimal digits with two dashes
// (common/MakeRandomUdn.h).
#include <string>

// The machine value `name` (at most 80 characters) as UTF-8, else a random one.
std::string LoadDeviceIdentity(const wchar_t* name);
