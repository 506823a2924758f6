#pragma once
// "/Uninstall" and "/Rollback": withdraw the firewall entries; an uninstallation
// with a user there also offers to delete library data and the per-user settings.
#include "LumaroInstallAction/InstallContext.h"

void RunUninstallPhase(const InstallContext& context, bool uninstall);
