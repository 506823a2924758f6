#pragma once
// HRESULTs as the bus's error names, both ways.
#include "platform/com/HResult.h"

#include <string>

#include <systemd/sd-bus.h>

// Sets the error for the HRESULT with the description as its message; returns the
// negative value a bus callback returns.
int SetHResultError(sd_bus_error* error, HRESULT hr, const std::string& description = {});
// The HRESULT an error names; E_ACCESSDENIED for a refused call, `otherwise` for any
// other error (the bus's own: no such name, no answer, disconnection).
HRESULT HResultFromBusError(const sd_bus_error* error, HRESULT otherwise);
