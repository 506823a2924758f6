#pragma once
// The type library a plug-in module carries: exported as "LumaroGetTypeLib" with C
// linkage, it gives the library id, its version and the constants of its enumerations.
// The memory stays the module's; the host copies what it keeps.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

struct PluginTypeLibConstant {
    const wchar_t* name;
    LONG value;
};

struct PluginTypeLib {
    GUID library;
    WORD major;
    WORD minor;
    const PluginTypeLibConstant* constants;
    LONG constantCount;
};

inline constexpr char kPluginTypeLibExport[] = "LumaroGetTypeLib";

extern "C" {
using PluginTypeLibFunction = const PluginTypeLib* (*)();
}
