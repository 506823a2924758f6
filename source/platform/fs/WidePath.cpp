/*
 * Converts between wide text and UTF-8 paths, testing the wide text before it converts, so that a
 * refused name leaves the path empty as cleared at the start.
 */
#include "platform/fs/WidePath.h"

#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"
#include "platform/text/WellFormedWide.h"

HRESULT PathFromWide(std::wstring_view wide, std::filesystem::path* path)
{
    path->clear();
    if (!IsWellFormedWide(wide))
        return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    if (wide.find(L'\0') != std::wstring_view::npos)
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    *path = WideToUtf8(wide);
    return S_OK;
}

std::wstring WideFromPath(const std::filesystem::path& path)
{
    return Utf8ToWide(path.native());
}
