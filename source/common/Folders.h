#pragma once
// The folders every program uses. All are absolute and end in "/".
#include <string>

// The common data folder (LUMARO_DATA_DIR or its default, see
// platform/fs/KnownFolders.h): databases, the queue, logs and art are appended
// to it. It is not created here.
std::wstring GetCommonDataFolder();

// The program folder: LUMARO_INSTALL_DIR, else the machine value "InstallPath"
// (a REG_SZ; empty counts as missing), else the default program folder.
std::wstring GetInstallPath();

// The plug-in root, whose "Controls", "Effects" and "DataProviders" hold the plug-in
// modules: LUMARO_PLUGIN_DIR, else the programs' own folder of modules (see
// platform/fs/KnownFolders.h), never the program folder.
std::wstring GetPluginPath();
