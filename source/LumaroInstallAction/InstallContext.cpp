/*
 * Names a file beside the main program: that path up to its last slash, or the bare name without
 * one.
 */
#include "LumaroInstallAction/InstallContext.h"

std::wstring InstallContext::ProgramFolderFile(const wchar_t* name) const
{
    const std::wstring program = MainProgramPath();
    const size_t slash = program.rfind(L'/');
    return (slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1)) + name;
}
