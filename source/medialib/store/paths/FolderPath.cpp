/*
 * Compares and rewrites paths as plain text, without touching the file system. FolderPrefix
 * supplies the boundary slash on which the at-or-below test and the prefix replacement both rest,
 * and the parent and name lookups go through the splitter in PathSplit.
 */
#include "medialib/store/paths/FolderPath.h"

#include "medialib/store/paths/PathSplit.h"

bool GetParentFolder(std::wstring_view path, std::wstring* parent)
{
    return ParentFolder(path, *parent);
}

std::wstring TrimTrailingSlash(std::wstring_view path)
{
    // Removes one slash at most: "/a//" becomes "/a/".
    if (path.size() > 1 && path.back() == L'/')
        path.remove_suffix(1);
    return std::wstring(path);
}

std::wstring FolderPrefix(std::wstring_view folder)
{
    std::wstring prefix(folder);
    if (prefix != L"/")
        prefix += L'/';
    return prefix;
}

bool IsPathAtOrBelow(std::wstring_view path, std::wstring_view folder)
{
    return path == folder || path.starts_with(FolderPrefix(folder));
}

bool ReplacePathPrefix(std::wstring_view text, std::wstring_view oldPath, std::wstring_view newPath,
                       std::wstring* result)
{
    if (text == oldPath) {
        *result = newPath;
        return true;
    }
    // Moving "/m/a/x" from "/m/a" to "/" cuts "/m/a/" and gives "/x". text must not view *result,
    // which is overwritten before text is read again.
    const std::wstring oldPrefix = FolderPrefix(oldPath);
    if (!text.starts_with(oldPrefix))
        return false;
    *result = FolderPrefix(newPath);
    result->append(text.substr(oldPrefix.size()));
    return true;
}

std::wstring LastPathComponent(std::wstring_view path)
{
    PathParts parts = SplitPath(path);
    return parts.name + parts.extension;
}

std::wstring FileExtension(std::wstring_view path)
{
    return SplitPath(path).extension;
}

bool IsPlainAbsolutePath(std::wstring_view path)
{
    if (!path.starts_with(L'/'))
        return false;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find(L'/', start);
        if (end == std::wstring_view::npos)
            end = path.size();
        // Empty components pass, so "//a" and "/a/" are accepted.
        const std::wstring_view component = path.substr(start, end - start);
        if (component == L"." || component == L"..")
            return false;
        start = end + 1;
    }
    return true;
}
