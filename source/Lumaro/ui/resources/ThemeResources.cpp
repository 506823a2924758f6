// The engine's skin state: the global theme with the plug-in lists, and the skin
// folders' resolvers.
#include "Lumaro/ui/resources/ThemeResources.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/SoundResource.h"
#include "Lumaro/ui/resources/DecodedImageCache.h"
#include "Lumaro/ui/sound/UiSound.h"
#include "Lumaro/ui/resources/EngineSkinState.h"
#include "common/TraceLog.h"
#include "platform/fs/WidePath.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The resolver table's key of a skin folder: the folder without its trailing "/".
std::wstring ResolverKey(const std::wstring& folder)
{
    std::wstring key = folder;
    // The length test leaves a lone "/" intact. "skins/blue//" and "skins/blue" both come out as
    // "skins/blue", so one folder can't get two resolvers.
    while (key.size() > 1 && key.back() == L'/')
        key.pop_back();
    return key;
}

} // namespace

// Each returned path ends with "/", so a caller can append a file name directly. A folder that
// can't be converted or opened gives an empty list, not an exception.
std::vector<std::wstring> SkinSubFolders(const std::wstring& folder)
{
    std::vector<std::wstring> folders;
    std::filesystem::path path;
    if (const HRESULT hr = PathFromWide(folder, &path); FAILED(hr)) {
        GetTraceLog().Error1(hr, L"Failed to list the folder", folder.c_str());
        return folders;
    }
    std::error_code error;
    // The error_code overloads keep the iterator from throwing. An error while advancing ends the
    // loop, and the folders found up to then are still returned.
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        // The separate typeError lets an entry whose type can't be read be passed over without
        // ending the listing. Links to folders are left out.
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            folders.push_back(WideFromPath(it->path()) + L"/");
    }
    // Directory iteration has no defined order. Sorting fixes it, which matters to
    // LoadStringTables, where the order of the mods decides whose string wins.
    std::sort(folders.begin(), folders.end());
    return folders;
}

void EngineSkinStateDeleter::operator()(EngineSkinState* state) const
{
    delete state;
}

ThemeResources::ThemeResources(OsdEngine& engine, IOsdFrameLink* frame) : engine_(engine), frame_(frame)
{}

ThemeResources::~ThemeResources() = default;

EngineSkinState& ThemeResources::Skin()
{
    // After DestroySkin the next call makes a new, empty state, so references obtained earlier
    // must not be kept across it.
    if (!skin_)
        skin_.reset(new EngineSkinState);
    return *skin_;
}

Theme& ThemeResources::GlobalTheme()
{
    return Skin().globalTheme;
}

void ThemeResources::DestroySkin()
{
    skin_.reset();
}

void ThemeResources::ReleaseEffectExtensions()
{
    // Tests skin_ directly, because Skin() would create a state just to clear it.
    if (skin_)
        skin_->effects.Clear();
}

ComPtr<ResourceResolver> ThemeResources::GetResourceResolver(const std::wstring& folder)
{
    return Skin().resolvers.GetResolver(ResolverKey(folder));
}

HRESULT ThemeResources::LoadImageFromLibrary(const std::wstring& folder, const std::wstring& name, LONG type,
                                             IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    ComPtr<ResourceResolver> resolver = Skin().resolvers.FindResolver(ResolverKey(folder));
    if (!resolver)
        return E_FAIL;
    return resolver->OpenResource(name.c_str(), type, stream);
}

void ThemeResources::SetDefaultThemeFolder(const std::wstring& folder)
{
    Skin().defaultResolver = GetResourceResolver(folder);
}

ResourceResolver* ThemeResources::DefaultResolver()
{
    return Skin().defaultResolver.Get();
}
