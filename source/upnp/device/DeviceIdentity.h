#pragma once
// The device's identity: its UDN and serial number under the machine hive
// ("UPnPUDN", "UPnPSerialNum"; the user hive is not read). A missing or empty value
// gets a random one, stored as the install phase stores it (common/DeviceIdentityStore.h)
// so that later starts and the main program's in-process server take the same; where
// the hive cannot be written, the random one serves this run and the failure is
// logged. The text form is 8, 4 and 20 lower-case hexadecimal digits with two dashes
// (common/MakeRandomUdn.h).
#include <string>

// The machine value `name` (at most 80 characters) as UTF-8, else a new one.
std::string LoadDeviceIdentity(const wchar_t* name);
