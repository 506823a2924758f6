#pragma once
// HRESULTs that action bodies return without asking the service.
#include "platform/com/HResult.h"

// UPnP error 501 "action failed": the actions this system does not carry out.
inline constexpr HRESULT UPNP_E_ACTION_FAILED = MakeHResult(0x889001F5u);
// ConnectionManager error 706 "invalid connection reference".
inline constexpr HRESULT UPNP_E_INVALID_CONNECTION_REFERENCE = MakeHResult(0x889202C2u);
// ContentDirectory error 706 "parameter mismatch": UpdateObject's lists differ in length.
inline constexpr HRESULT UPNP_E_PARAMETER_MISMATCH = MakeHResult(0x889102C2u);
