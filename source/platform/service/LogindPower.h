#pragma once
// The machine's power actions through systemd-logind on the system bus
// (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket). Every call asks logind
// without interaction and without force: systemd stops the services first, so no
// program is cut off mid-write.
#include "platform/com/HResult.h"

enum class LogindPowerAction {
    Reboot,
    PowerOff,
    Suspend,
    Hibernate,
};

// The manager's method name: "Reboot", "PowerOff", "Suspend" or "Hibernate".
const char* LogindMethodName(LogindPowerAction action);

// Calls the method with interactive false and waits for logind's answer: S_OK, or the
// failure as an HRESULT of the errno (no bus, refused, unknown method).
HRESULT RequestLogindPowerAction(LogindPowerAction action);
