// The engine's plug-ins: loading the three lists, creating controls with their sites,
// effects with the engine as their host and the effects of a control's effect records,
// and the skin folders' resolvers.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/effects/EffectList.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "Lumaro/ui/styles/EngineSkinState.h"
#include "common/TraceLog.h"
#include "platform/fs/WidePath.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The resolver table's key of a skin folder: the folder without its trailing "/".
std::wstring ResolverKey(const std::wstring& folder)
{
    // Repeated slashes go too, so "Skins/Blue//" and "Skins/Blue" share one key; a lone "/" is
    // kept, since stripping it would leave an empty key.
    std::wstring key = folder;
    while (key.size() > 1 && key.back() == L'/')
        key.pop_back();
    return key;
}

} // namespace

// Lists the direct subfolders, each path ending in "/" so that a name can be appended. A path that
// cannot be converted is logged and gives an empty list; a folder that cannot be opened gives one
// without a log entry.
std::vector<std::wstring> SkinSubFolders(const std::wstring& folder)
{
    std::vector<std::wstring> folders;
    std::filesystem::path path;
    if (const HRESULT hr = PathFromWide(folder, &path); FAILED(hr)) {
        GetTraceLog().Error1(hr, L"Failed to list the folder", folder.c_str());
        return folders;
    }
    std::error_code error;
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        // A separate error code keeps an entry whose type cannot be read from ending the loop,
        // which stops on error. Links to folders are left out.
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            folders.push_back(WideFromPath(it->path()) + L"/");
    }
    // Directory iteration has no guaranteed order; sorting lets LoadExtensions take the mods in a
    // steady order.
    std::sort(folders.begin(), folders.end());
    return folders;
}

void EngineSkinStateDeleter::operator()(EngineSkinState* state) const
{
    delete state;
}

// Creates the state at first use, so the methods here can go through Skin() without a null check
// or a set-up call.
EngineSkinState& OsdEngine::Skin()
{
    if (!skin_)
        skin_.reset(new EngineSkinState);
    return *skin_;
}

Theme& OsdEngine::GlobalTheme()
{
    return Skin().globalTheme;
}

HRESULT OsdEngine::LoadExtensions(const std::wstring& pluginRoot, const std::wstring& programFolder)
{
    EngineSkinState& skin = Skin();
    skin.controls.LoadFolder(pluginRoot + L"Controls/");
    skin.effects.LoadFolder(pluginRoot + L"Effects/");
    skin.dataProviders.LoadFolder(pluginRoot + L"DataProviders/");
    for (const std::wstring& mod : SkinSubFolders(programFolder + L"mods/"))
        skin.dataProviders.LoadFolder(mod);
    // Comes after the last LoadFolder, so that providers from the mods are included.
    CollectNamedObjects();
    return S_OK;
}

HRESULT OsdEngine::CollectNamedObjects()
{
    EngineSkinState& skin = Skin();
    skin.dataProviders.CollectNamedObjects(skin.namedObjects);
    return E_FAIL;
}

const std::vector<NamedScriptObject>& OsdEngine::NamedObjects()
{
    return Skin().namedObjects;
}

HRESULT OsdEngine::CreateControl(const wchar_t* elementName, const wchar_t* nameSpace, Page* page,
                                 IControlElement** control)
{
    if (!control)
        return E_POINTER;
    *control = nullptr;
    ComPtr<IControlElement> created;
    if (HRESULT hr = Skin().controls.CreateControl(elementName, nameSpace, &created); FAILED(hr))
        return hr;
    // Made before the control is handed out: if the site cannot be made, the caller's pointer
    // stays null and created releases the control.
    ComPtr<ControlSite> site = MakeComObject<ControlSite>(this, page);
    if (!site)
        return E_OUTOFMEMORY;
    const HRESULT hr = created->SetSite(site.Get());
    *control = created.Detach();
    return hr;
}

HRESULT OsdEngine::CreateEffectObject(const wchar_t* name, const wchar_t* nameSpace, IUnknown** effect)
{
    if (!effect)
        return E_POINTER;
    *effect = nullptr;
    ComPtr<IEffect> created;
    if (HRESULT hr = Skin().effects.CreateEffect(name, nameSpace, static_cast<IOsdScreenService*>(&Draw()), &created);
        FAILED(hr))
        return hr;
    *effect = created.Detach();
    return S_OK;
}

HRESULT OsdEngine::CreateEffects(PropertyTableList* tables)
{
    if (!tables)
        return E_POINTER;
    if (Skin().effects.Count() == 0 || !tables->target || !tables->tables)
        return S_OK;
    for (LONG index = 0; index < tables->count; ++index) {
        const ChildPropertyTable& entry = tables->tables[index];
        if (entry.repeated)
            continue;
        for (LONG record = 0; record < entry.recordCount; ++record) {
            if (entry.records[record].type != ptEffect)
                continue;
            // A record's offset counts bytes from the start of the target, so an offset of 40
            // means the EffectReference 40 bytes into it. The field behind a ptEffect record must
            // really be an EffectReference.
            auto& reference =
                *reinterpret_cast<EffectReference*>(static_cast<BYTE*>(tables->target) + entry.records[record].offset);
            if (!reference.effectText || !*reference.effectText)
                continue;
            // Releases the effect of an earlier call before a new one is written over it; clearing
            // the pointer keeps a released effect from staying there if creation fails.
            if (reference.effect) {
                reference.effect->Release();
                reference.effect = nullptr;
            }
            LONG additive = 0;
            // The first failure ends the walk; effects created for earlier records stay in their
            // references.
            if (HRESULT hr =
                    ::CreateEffectList(CurrentTheme(), reference.effectText, nullptr, &reference.effect, &additive);
                FAILED(hr))
                return hr;
            reference.state = static_cast<WORD>(additive);
        }
    }
    return S_OK;
}

ComPtr<ResourceResolver> OsdEngine::GetResourceResolver(const std::wstring& folder)
{
    return Skin().resolvers.GetResolver(ResolverKey(folder));
}

HRESULT OsdEngine::LoadImageFromLibrary(const std::wstring& folder, const std::wstring& name, LONG type,
                                        IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // The key is made as in GetResourceResolver, so the folder matches with or without its
    // trailing slash.
    ComPtr<ResourceResolver> resolver = Skin().resolvers.FindResolver(ResolverKey(folder));
    if (!resolver)
        return E_FAIL;
    return resolver->OpenResource(name.c_str(), type, stream);
}

void OsdEngine::SetDefaultThemeFolder(const std::wstring& folder)
{
    Skin().defaultResolver = GetResourceResolver(folder);
}

ResourceResolver* OsdEngine::DefaultResolver()
{
    // Borrowed: the engine keeps the reference, so a caller that holds the pointer past the next
    // SetDefaultThemeFolder needs one of its own.
    return Skin().defaultResolver.Get();
}
