#pragma once
// The device description served at "/": one MediaServer:1 device listing the
// ConnectionManager and ContentDirectory services (the PersonalVideoRecorder is
// announced and served but not listed). The friendly name, UDN (without "uuid:") and
// serial number are UTF-8 and escaped, so that "&" or "<" in a host name or a stored
// identity keeps the document well-formed. No whitespace between elements.
#include "upnp/ServerIdentity.h"

#include <string>
#include <string_view>

std::string MakeDeviceDescription(std::string_view friendlyName, std::string_view udn, std::string_view serialNumber);
