#include "platform/combus/BusErrors.h"

#include "platform/combus/BusNames.h"

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int SetHResultError(sd_bus_error* error, HRESULT hr, const std::string& description)
{
    char name[sizeof kErrorPrefix + 8];
    std::snprintf(name, sizeof name, "%s%08X", kErrorPrefix, static_cast<unsigned>(hr));
    if (!description.empty())
        return sd_bus_error_set(error, name, description.c_str());
    return sd_bus_error_setf(error, name, "The call failed with 0x%08X", static_cast<unsigned>(hr));
}

HRESULT HResultFromBusError(const sd_bus_error* error, HRESULT otherwise)
{
    if (error == nullptr || error->name == nullptr)
        return otherwise;
    if (std::strcmp(error->name, SD_BUS_ERROR_ACCESS_DENIED) == 0)
        return E_ACCESSDENIED;
    const std::size_t prefix = std::strlen(kErrorPrefix);
    if (std::strncmp(error->name, kErrorPrefix, prefix) != 0 || std::strlen(error->name) != prefix + 8)
        return otherwise;
    char* end = nullptr;
    const unsigned long value = std::strtoul(error->name + prefix, &end, 16);
    return end != nullptr && *end == '\0' ? MakeHResult(static_cast<std::uint32_t>(value)) : otherwise;
}
