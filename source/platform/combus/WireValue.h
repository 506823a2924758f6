#pragma once
// A VARIANT as it travels on the bus (see BusNames.h for the shapes), held between
// the thread that owns the value and the bus's thread: objects become object paths
// through an exporter on the way out and proxies through an importer on the way in.
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sd_bus_message;

struct WireValue {
    // The bus type of the value: one of "iuxtynqbdso", or 'r' for a tagged variant type.
    char type = 'r';
    // i u x t y n q b, and a tagged type's integer payload (t as its bits).
    std::int64_t integer = 0;
    // d, and a tagged type's real payload.
    double real = 0;
    // s (UTF-8) and o.
    std::string text;
    // For 'r': the variant type it stands for.
    VARTYPE tag = VT_EMPTY;
    // For 'o': this process's own object coming back, held from the moment it was read.
    ComPtr<IDispatch> own;
};

// The path of an object handed out (null: "/"); fails when it cannot be handed out.
using ObjectExporter = std::function<HRESULT(IDispatch* object, std::string* path)>;
// The object a path names, with a reference.
using ObjectImporter = std::function<HRESULT(const std::string& path, IDispatch** object)>;

// DISP_E_BADVARTYPE for arrays and types without a shape; a by-reference value travels
// as the value it points to.
HRESULT ToWire(const VARIANT& value, const ObjectExporter& exporter, WireValue* wire);
HRESULT FromWire(const WireValue& wire, const ObjectImporter& importer, VARIANT* value);

// Appends the value as a `v`; a negative errno on failure.
int AppendWire(sd_bus_message* message, const WireValue& wire);
// Reads a `v`; -EINVAL for a shape that is none of ours.
int ReadWire(sd_bus_message* message, WireValue* wire);
int AppendWireArray(sd_bus_message* message, const std::vector<WireValue>& values);
int ReadWireArray(sd_bus_message* message, std::vector<WireValue>* values);
