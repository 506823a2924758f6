#pragma once
// The controls module's own lock count: every object the module hands out holds it, and
// DllCanUnloadNow answers from it.
#include "platform/com/ClassFactory.h"

struct ControlsModule;

using ControlsModuleLock = ModuleLock<ControlsModule>;
using ControlsModuleObject = ModuleObjectLock<ControlsModule>;
