#pragma once
// The machine-wide values the install phase writes under the product key of the
// local machine: the library's collation locale, the media server's device
// identity and its ports. Reads look at the machine key only; failures are
// ignored, as every step of the phase ignores them.
#include <string>

// "DBLCID": the stored DWORD (1024 when missing or of another type) through
// ConvertDefaultLocale, written back.
void FixDatabaseLocale();

// Keep a stored text (of at most 79 characters); otherwise write a new one from
// MakeRandomUdn and return true with it in *generated (common/DeviceIdentityStore.h).
bool EnsureUpnpUdn(std::wstring* generated);
bool EnsureUpnpSerialNumber(std::wstring* generated);

// "UPnP.txt": "UDN: <udn>\nSerialNum: <serial>\n", replacing an old file.
bool WriteUpnpText(const std::wstring& path, const std::wstring& udn, const std::wstring& serialNumber);

// "UPnPDiscoveryPort" (1900), "UPnPBasePort" (61210) and "UPnPEventPort" (61211):
// each stored DWORD is kept, any other value or none gives the default, and all
// three are written back.
void EnsureUpnpPorts();
