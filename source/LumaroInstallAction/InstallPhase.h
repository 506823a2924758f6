#pragma once
// "/Install": prepares the machine once the package's files are in place. Each
// step's failure is ignored and the next step runs.
#include "LumaroInstallAction/InstallContext.h"

void RunInstallPhase(const InstallContext& context);
