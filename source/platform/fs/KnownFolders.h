#pragma once
// The folders every program uses. Each comes from its LUMARO_* environment variable
// when that is set (so tests and services choose their own), otherwise from the XDG
// defaults. Every result is absolute and ends in "/"; nothing is created here.
#include <string>

// Databases, queue, logs, art and the machine hive: LUMARO_DATA_DIR, else
// $XDG_DATA_HOME/lumaro/, else $HOME/.local/share/lumaro/, else /tmp/lumaro-<uid>/data/.
std::string GetDataFolder();

// The per-user hive: LUMARO_CONFIG_DIR, else $XDG_CONFIG_HOME/lumaro/, else
// $HOME/.config/lumaro/, else /tmp/lumaro-<uid>/config/.
std::string GetConfigFolder();

// Sockets and service state: LUMARO_RUNTIME_DIR, else $XDG_RUNTIME_DIR/lumaro/,
// else /tmp/lumaro-<uid>/.
std::string GetRuntimeFolder();

// LUMARO_INSTALL_DIR made absolute, or the empty text when it is not set.
std::string GetInstallFolderOverride();

// The program folder without an override: the source tree when the running
// executable lies in the build tree, else <prefix>/share/lumaro/ beside the
// executable's <prefix>/bin/.
std::string GetDefaultInstallFolder();

// LUMARO_PLUGIN_DIR made absolute, or the empty text when it is not set.
std::string GetPluginFolderOverride();

// The plug-in root without an override (the folder of "Controls", "Effects" and
// "DataProviders"): the build tree's "bin/", beside its programs, while the running
// executable lies in the build tree, else <prefix>/lib/lumaro/ beside <prefix>/bin/.
std::string GetDefaultPluginFolder();

// The folder of the running executable (from /proc/self/exe), where the programs
// of one build or one installation lie side by side; empty when it cannot be read.
std::string GetExecutableFolder();
