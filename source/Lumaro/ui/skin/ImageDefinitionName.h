#pragma once
// Image names that stand for an image definition of the theme.
#include <string>

class Theme;

// True with the image path of the theme's definition of that name (marking it used). An
// empty name or a path ("/..." or a drive path) is never a definition name.
bool ResolveImageDefinitionName(Theme* theme, const wchar_t* name, std::wstring& path);
