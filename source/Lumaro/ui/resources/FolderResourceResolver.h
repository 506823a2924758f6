#pragma once
// The resolver of one skin folder: an image name is a file below the folder's "images/"
// (the exact name first, else an entry that matches without regard to case) or else a
// resource of the folder's image library, referred to as "lmrres:" + name + ":" + folder.
#include "idl/SkinAttributes.h"
#include "platform/com/ComObject.h"

#include <string>
#include <string_view>

inline constexpr std::wstring_view kResourceUrlPrefix = L"lmrres:";

class FolderResourceResolver final : public ComObject<ResourceResolver> {
public:
    // folder without its trailing "/".
    explicit FolderResourceResolver(std::wstring folder) : base_(std::move(folder) + L"/") {}

    wchar_t* Resolve(const wchar_t* name) override;
    const wchar_t* GetBase() override { return base_.c_str(); }
    LONG GetBaseLength() override { return static_cast<LONG>(base_.size()); }
    // The folder's image library is not read here: no resource opens.
    HRESULT OpenResource(const wchar_t* name, LONG resourceType, IStream** stream) override;

private:
    std::wstring base_;
};

// Splits "lmrres:" + name + ":" + folder; false for any other text.
bool ParseResourceUrl(std::wstring_view text, std::wstring& name, std::wstring& folder);
