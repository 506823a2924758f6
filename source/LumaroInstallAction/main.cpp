// The install action that the package's maintainer scripts run:
//   LumaroInstallAction /Install <ui level> <program folder>/   (postinst, first)
//   LumaroInstallAction /Commit <ui level>                       (postinst, then)
//   LumaroInstallAction /Uninstall <ui level> <program folder>/ (prerm)
//   LumaroInstallAction /Rollback <ui level> <program folder>/  (a failed configure)
// The exit code is always 0.
#include "LumaroInstallAction/InstallActionProgram.h"

#include <clocale>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    return RunInstallAction(JoinArguments(argc, argv));
}
