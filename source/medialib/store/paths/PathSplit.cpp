#include "medialib/store/paths/PathSplit.h"

#include <algorithm>

PathParts SplitPath(std::wstring_view path)
{
    PathParts parts;
    const size_t slash = path.rfind(L'/');
    const size_t nameStart = slash == std::wstring_view::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, nameStart);
    const std::wstring_view fileName = path.substr(nameStart);
    const size_t dot = fileName.rfind(L'.');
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

bool EqualsIgnoringAsciiCase(std::wstring_view text1, std::wstring_view text2)
{
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    return text1.size() == text2.size() &&
           std::equal(text1.begin(), text1.end(), text2.begin(), [&](wchar_t a, wchar_t b) { return lower(a) == lower(b); });
}
