#pragma once
// The identity values that the media server program and the main program's in-process
// server share: the library is one server, seen through either.
inline constexpr char FriendlyNameSuffix[] = ": Lumaro Digital Media Server";
inline constexpr char ServerManufacturer[] = "Kelo";
// A device of this model name is one of the system's own servers.
inline constexpr char OwnServerModelName[] = "Lumaro DMS";
// The machine value that holds the server's UDN (without "uuid:").
inline constexpr wchar_t ServerUdnSetting[] = L"UPnPUDN";
