#pragma once
// The effects module's own lock count: every object the module hands out holds it, and
// DllCanUnloadNow answers from it.
#include "platform/com/ClassFactory.h"

struct EffectsModule;

using EffectsModuleLock = ModuleLock<EffectsModule>;
using EffectsModuleObject = ModuleObjectLock<EffectsModule>;
