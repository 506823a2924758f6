/*
 * Turns a skin's image name into the path of a loose file or a reference into the folder's image
 * library, and opens library resources as streams. A loose file wins over a resource of the same
 * name. Resolve composes the references that ParseResourceUrl splits, so the two must agree on the
 * format.
 */
#include "Lumaro/ui/resources/FolderResourceResolver.h"

#include "platform/com/MemoryStream.h"
#include "platform/com/TaskMem.h"
#include "platform/fs/CompanionFile.h"
#include "platform/text/Utf.h"

#include <cwchar>

namespace {

// The caller owns the copy and frees it with CoTaskMemFree; null when the allocation fails.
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

FolderResourceResolver::FolderResourceResolver(std::wstring folder) : base_(std::move(folder) + L"/")
{
    std::wstring path;
    if (FindCompanionPath(base_, L"images/images.dll", path))
        library_ = ImageLibrary::Open(WideToUtf8(path));
}

wchar_t* FolderResourceResolver::Resolve(const wchar_t* name)
{
    if (!name || !*name)
        return nullptr;
    // Only the file lookup uses the converted slashes; the library is asked for the name as given.
    std::wstring relative(name);
    for (wchar_t& c : relative)
        if (c == L'\\')
            c = L'/';
    std::wstring found;
    if (FindCompanionPath(base_, L"images/" + relative, found))
        return TaskCopy(found);
    // The substr cuts the trailing "/": "logo.png" under "/skins/blue/" gives
    // "lmrres:logo.png:/skins/blue".
    if (library_ && !library_->Find(kImageResourceType, name).empty())
        return TaskCopy(std::wstring(kResourceUrlPrefix) + name + L":" + base_.substr(0, base_.size() - 1));
    return nullptr;
}

HRESULT FolderResourceResolver::OpenResource(const wchar_t* name, LONG resourceType, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // The type must fit 16 bits, otherwise the cast below would turn 65537 into 1.
    if (!library_ || !name || resourceType < 0 || resourceType > 0xFFFF)
        return E_FAIL;
    const std::span<const std::uint8_t> data = library_->Find(static_cast<std::uint16_t>(resourceType), name);
    if (data.empty())
        return E_FAIL;
    return MemoryStream::Create(std::span<const BYTE>(data.data(), data.size()), stream);
}

bool ParseResourceUrl(std::wstring_view text, std::wstring& name, std::wstring& folder)
{
    if (!text.starts_with(kResourceUrlPrefix))
        return false;
    text.remove_prefix(kResourceUrlPrefix.size());
    // The first colon ends the name, so a folder may contain colons but a name may not.
    const size_t colon = text.find(L':');
    if (colon == std::wstring_view::npos)
        return false;
    name.assign(text.substr(0, colon));
    folder.assign(text.substr(colon + 1));
    return true;
}
