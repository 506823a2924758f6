/*
 * Writes the fields as they stand, zero-padded and without time zone conversion, so texts sort by
 * time.
 */
#include "Lumaro/library/ScrobbleRecord.h"

#include <cwchar>

std::wstring FormatPlayTime(const SYSTEMTIME& time)
{
    wchar_t text[64];
    std::swprintf(text, std::size(text), L"%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    return text;
}
