#pragma once
// The name each program gives its trace switch. Its log file is the name + ".log"
// in the data folder; its switch event and registry value are the name + "Log".
namespace ProgramName {
inline constexpr wchar_t MainProgram[] = L"Lumaro";
inline constexpr wchar_t Scanner[] = L"LumaroMediaScan";
inline constexpr wchar_t MediaServer[] = L"LumaroDMS";
inline constexpr wchar_t FileChangeMonitor[] = L"LumaroFileChangeMonitor";
inline constexpr wchar_t InstallActions[] = L"LumaroInstallAction";
}
