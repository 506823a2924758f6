#pragma once
// One played track on its way to the listening-statistics service.
#include "platform/com/Date.h"

#include <string>

struct ScrobbleRecord {
    std::wstring artist;
    std::wstring album;
    std::wstring title;
    LONG trackNumber = 0;
    // Seconds; 0 when unknown.
    LONG duration = 0;
    // UTC, taken when the play was queued.
    SYSTEMTIME playedAt{};
};

// The play time as "yyyy-mm-dd hh:mm:ss", the form the service and the stored list use.
std::wstring FormatPlayTime(const SYSTEMTIME& time);
