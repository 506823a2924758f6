#pragma once
// What every phase of one run works with: the command, the resource library
// (null when "LumaroResource.txt" could not be loaded: no dialog can be shown and
// every text is empty) and the names of the package's programs and files.
#include "LumaroInstallAction/CommandLine.h"
#include "platform/shell/ResourceLibrary.h"

#include <string>

struct InstallContext {
    InstallCommand command;
    const ResourceLibrary* resources = nullptr;

    bool HasUserInterface() const { return ::HasUserInterface(command); }
    std::wstring Text(int id) const { return resources != nullptr ? resources->LoadString(id) : std::wstring(); }

    // The main program: the folder text followed directly by "Lumaro"; the other
    // files are named from that path's folder.
    std::wstring MainProgramPath() const { return command.folder + L"Lumaro"; }
    std::wstring ProgramFolderFile(const wchar_t* name) const;
};

// Texts of the resource library.
constexpr int IDS_MEDIA_SERVER_DESCRIPTION = 10013;
constexpr int IDS_MONITOR_DESCRIPTION = 10014;
constexpr int IDS_DRIVER_PAGE_PREFIX = 10016;
