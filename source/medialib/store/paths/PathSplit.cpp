/*
 * Splits paths at the last slash and the last dot, by text alone.
 */
#include "medialib/store/paths/PathSplit.h"

PathParts SplitPath(std::wstring_view path)
{
    PathParts parts;
    const size_t slash = path.rfind(L'/');
    const size_t nameStart = slash == std::wstring_view::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, nameStart);
    const std::wstring_view fileName = path.substr(nameStart);
    const size_t dot = fileName.rfind(L'.');
    // Without a dot this takes the whole name, as npos reaches to the end; ".mp3" gives an empty
    // name and the extension ".mp3".
    parts.name = fileName.substr(0, dot);
    if (dot != std::wstring_view::npos)
        parts.extension = fileName.substr(dot);
    return parts;
}

bool ParentFolder(std::wstring_view path, std::wstring& parent)
{
    if (path == L"/")
        return false;
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring_view::npos)
        return false;
    parent = slash == 0 ? std::wstring(L"/") : std::wstring(path.substr(0, slash));
    return true;
}
