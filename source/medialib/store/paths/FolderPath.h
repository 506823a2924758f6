#pragma once
// Folder and file paths as the store compares them: "/" separates components, names
// compare exactly, and a path lies below a folder only at a component boundary
// ("/music/AB" is not below "/music/A").
#include <string>
#include <string_view>

// The folder that holds path, without its trailing "/" ("/" for a name in the root;
// "/music/a/" gives "/music/a"). False for "/", the empty text and a name without
// any folder.
bool GetParentFolder(std::wstring_view path, std::wstring* parent);

// The path without a trailing "/"; "/" itself stays.
std::wstring TrimTrailingSlash(std::wstring_view path);

// The text that a path below folder begins with: folder + "/", or "/" for the root.
std::wstring FolderPrefix(std::wstring_view folder);

// True when path is folder itself or lies below it.
bool IsPathAtOrBelow(std::wstring_view path, std::wstring_view folder);

// When text is oldPath or lies below it, the same place under newPath goes to result
// and the answer is true; otherwise result is left alone.
bool ReplacePathPrefix(std::wstring_view text, std::wstring_view oldPath, std::wstring_view newPath,
                       std::wstring* result);

// The extension of the path's last component with its dot (".mp3"); empty when that
// component has no ".".
std::wstring FileExtension(std::wstring_view path);

// The last component of a path (its name with the extension); empty for "/".
std::wstring LastPathComponent(std::wstring_view path);

// An absolute path without "." or ".." components.
bool IsPlainAbsolutePath(std::wstring_view path);
