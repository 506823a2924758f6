#pragma once
// The controls' type library as the module hands it to the host: its identity and the
// constants of its four enumerations, which page scripts see by name.
#include "idl/PluginTypeLib.h"

const PluginTypeLib& ControlTypeLibrary();
