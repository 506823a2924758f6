#pragma once
// What the engine keeps of its skin: the global theme, the three plug-in lists with the
// data providers' script objects, one resolver per skin folder and the resolver of the
// default theme (the fallback of every skin file's image names).
#include "Lumaro/ui/plugins/ExtensionList.h"
#include "Lumaro/ui/resources/ResolverTable.h"
#include "Lumaro/ui/skin/Theme.h"

#include <string>
#include <vector>

// The sub-folders of a skin folder (each ending with "/") in byte order of their names;
// none when it cannot be listed.
std::vector<std::wstring> SkinSubFolders(const std::wstring& folder);

struct EngineSkinState {
    Theme globalTheme;
    ControlExtensions controls;
    EffectExtensions effects;
    DataProviders dataProviders;
    std::vector<NamedScriptObject> namedObjects;
    ResolverTable resolvers;
    ComPtr<ResourceResolver> defaultResolver;
};
