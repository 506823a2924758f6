#pragma once
// The answers of a seeking object that seeks in media time (100 ns units) only, as the
// graph and the sources' seeking objects do.
#include "platform/dshow/core/Guids.h"

// Keeps in *capabilities the asked capabilities that are available: S_OK when all are,
// S_FALSE when some are, E_FAIL when none are.
inline HRESULT KeepAvailableCapabilities(DWORD available, DWORD* capabilities)
{
    const DWORD wanted = *capabilities;
    *capabilities &= available;
    if (*capabilities == wanted)
        return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

inline HRESULT IsMediaTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

inline HRESULT GetMediaTimeFormat(GUID* format)
{
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

inline HRESULT SetMediaTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}
