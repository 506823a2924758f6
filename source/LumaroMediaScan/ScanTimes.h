#pragma once
// The UPnP date-time texts the scanner writes: a file's last write in UTC (so a
// daylight-saving change never makes every file look changed) and the local time now.
// Both have second resolution; a time that makes no date gives the empty text.
#include <ctime>
#include <string>

std::wstring FormatWriteTime(const timespec& lastWrite);
std::wstring FormatLocalTimeNow();
