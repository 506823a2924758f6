/*
 * Checks skin names and builds paths below a skin folder, falling back to the path as written when
 * the search finds nothing.
 */
#include "Lumaro/ui/resources/SkinNames.h"

#include "common/TraceLog.h"
#include "platform/fs/CompanionFile.h"

bool IsSkinName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos
        && name.find(L'\0') == std::wstring::npos;
}

void RefuseSkinName(const wchar_t* what, const std::wstring& name)
{
    GetTraceLog().Error(E_INVALIDARG, (std::wstring(what) + L" name refused: " + name).c_str());
}

std::wstring SkinPath(const std::wstring& folder, const std::wstring& relative)
{
    std::wstring path;
    return FindCompanionPath(folder, relative, path) ? path : folder + relative;
}

std::wstring SkinFolder(const std::wstring& folder, std::initializer_list<std::wstring_view> names)
{
    std::wstring path = folder;
    for (std::wstring_view name : names) {
        std::wstring found;
        // Each result is the base for the next name. folder must end with "/": from "skin/" the
        // names "a" and "b", both unmatched, give "skin/a/b/".
        path = FindCompanionFolder(path, name, found) ? found : path + std::wstring(name) + L"/";
    }
    return path;
}
