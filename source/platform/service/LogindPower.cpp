/*
 * Sends one power request to logind over a system bus connection opened just for that call, and
 * turns sd-bus's negative errno results into HRESULTs.
 */
#include "platform/service/LogindPower.h"

#include "platform/kernel/LastError.h"

#include <systemd/sd-bus.h>

#include <cerrno>

const char* LogindMethodName(LogindPowerAction action)
{
    switch (action) {
    case LogindPowerAction::Reboot:
        return "Reboot";
    case LogindPowerAction::PowerOff:
        return "PowerOff";
    case LogindPowerAction::Suspend:
        return "Suspend";
    case LogindPowerAction::Hibernate:
        return "Hibernate";
    }
    // Reached only by a value outside the enum.
    return "";
}

HRESULT RequestLogindPowerAction(LogindPowerAction action)
{
    sd_bus* bus = nullptr;
    int result = sd_bus_open_system(&bus);
    if (result >= 0) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        result =
            sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", LogindMethodName(action), &error, nullptr, "b", 0);
        sd_bus_error_free(&error);
    }
    // Runs on every path, since sd-bus accepts a null bus here when opening failed.
    sd_bus_flush_close_unref(bus);
    return result >= 0 ? S_OK : HRESULT_FROM_WIN32(Win32ErrorFromErrno(-result));
}
