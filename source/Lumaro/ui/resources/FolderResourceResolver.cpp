#include "Lumaro/ui/resources/FolderResourceResolver.h"

#include "platform/com/TaskMem.h"
#include "platform/fs/CompanionFile.h"

#include <cwchar>

namespace {

wchar_t* TaskCopy(std::wstring_view text)
{
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) {
        std::wmemcpy(copy, text.data(), text.size());
        copy[text.size()] = L'\0';
    }
    return copy;
}

} // namespace

wchar_t* FolderResourceResolver::Resolve(const wchar_t* name)
{
    if (!name || !*name)
        return nullptr;
    std::wstring relative(name);
    for (wchar_t& c : relative)
        if (c == L'\\')
            c = L'/';
    const std::wstring path = base_ + L"images/" + relative;
    const size_t slash = path.rfind(L'/');
    std::wstring found;
    if (FindCompanionFile(std::wstring_view(path).substr(0, slash + 1), std::wstring_view(path).substr(slash + 1),
                          found))
        return TaskCopy(found);
    return nullptr;
}

HRESULT FolderResourceResolver::OpenResource(const wchar_t*, LONG, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    return E_FAIL;
}

bool ParseResourceUrl(std::wstring_view text, std::wstring& name, std::wstring& folder)
{
    if (!text.starts_with(kResourceUrlPrefix))
        return false;
    text.remove_prefix(kResourceUrlPrefix.size());
    const size_t colon = text.find(L':');
    if (colon == std::wstring_view::npos)
        return false;
    name.assign(text.substr(0, colon));
    folder.assign(text.substr(colon + 1));
    return true;
}
