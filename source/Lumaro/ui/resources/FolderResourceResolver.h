#pragma once
// The resolver of one skin folder: an image name is a file below the folder's "images/"
// (each component the exact name first, else an entry that matches without regard to
// case) or else a resource of the folder's image library, referred to as "lmrres:" +
// name + ":" + folder.
#include "idl/SkinAttributes.h"
#include "platform/com/ComObject.h"
#include "platform/shell/ImageLibrary.h"

#include <memory>
#include <string>
#include <string_view>

inline constexpr std::wstring_view kResourceUrlPrefix = L"lmrres:";

class FolderResourceResolver final : public ComObject<ResourceResolver> {
public:
    // folder without its trailing "/". The folder's image library ("images/images.dll",
    // probed as image names are) is mapped
    // for the resolver's life; a file that is no valid library counts as none.
    explicit FolderResourceResolver(std::wstring folder);

    wchar_t* Resolve(const wchar_t* name) override;
    const wchar_t* GetBase() override { return base_.c_str(); }
    LONG GetBaseLength() override { return static_cast<LONG>(base_.size()); }
    // A copy of the library resource's bytes as a stream; E_FAIL without a library or
    // without such a resource.
    HRESULT OpenResource(const wchar_t* name, LONG resourceType, IStream** stream) override;

private:
    std::wstring base_;
    std::unique_ptr<ImageLibrary> library_;
};

// Splits "lmrres:" + name + ":" + folder; false for any other text.
bool ParseResourceUrl(std::wstring_view text, std::wstring& name, std::wstring& folder);
