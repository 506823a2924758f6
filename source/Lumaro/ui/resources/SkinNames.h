#pragma once
// The names and paths of the skin root: theme and language names, and files and folders
// below a skin folder found without regard to case.
#include <initializer_list>
#include <string>
#include <string_view>

// A theme or language name is one folder or file name of the skin root: an empty name,
// one holding "/", "\\" or NUL, and "." or ".." are not.
bool IsSkinName(const std::wstring& name);
// Logs the refusal of a theme or language name (what names which).
void RefuseSkinName(const wchar_t* what, const std::wstring& name);
// The path below folder, found without regard to case; as written when nothing matches.
std::wstring SkinPath(const std::wstring& folder, const std::wstring& relative);
// The sub-folder below folder, each name found without regard to case; ends with "/".
std::wstring SkinFolder(const std::wstring& folder, std::initializer_list<std::wstring_view> names);
