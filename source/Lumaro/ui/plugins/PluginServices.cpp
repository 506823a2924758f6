// The engine's plug-ins: loading the three extension lists, and creating controls with
// their sites and effects with the engine as their host.
#include "Lumaro/ui/plugins/PluginServices.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "Lumaro/ui/resources/EngineSkinState.h"

HRESULT PluginServices::QueryInterface(REFIID riid, void** object)
{
    return engine_.QueryInterface(riid, object);
}

HRESULT PluginServices::LoadExtensions(const std::wstring& pluginRoot, const std::wstring& programFolder)
{
    // The folder names are appended without a separator, so both arguments must end with "/":
    // "/opt/x" would give "/opt/xControls/".
    EngineSkinState& skin = engine_.Resources().Skin();
    skin.controls.LoadFolder(pluginRoot + L"Controls/");
    skin.effects.LoadFolder(pluginRoot + L"Effects/");
    skin.dataProviders.LoadFolder(pluginRoot + L"DataProviders/");
    for (const std::wstring& mod : SkinSubFolders(programFolder + L"mods/"))
        skin.dataProviders.LoadFolder(mod);
    // This has to follow the last LoadFolder, or the script objects of the mods' providers would
    // be left out. Its result is dropped because it is E_FAIL even after a normal run.
    CollectNamedObjects();
    return S_OK;
}

HRESULT PluginServices::CollectNamedObjects()
{
    EngineSkinState& skin = engine_.Resources().Skin();
    skin.dataProviders.CollectNamedObjects(skin.namedObjects);
    return E_FAIL;
}

// Gives a reference to the list in the skin state, not a copy, so a later collection shows through
// it.
const std::vector<NamedScriptObject>& PluginServices::NamedObjects()
{
    return engine_.Resources().Skin().namedObjects;
}

HRESULT PluginServices::CreateControl(const wchar_t* elementName, const wchar_t* nameSpace, Page* page,
                                      IControlElement** control)
{
    if (!control)
        return E_POINTER;
    *control = nullptr;
    ComPtr<IControlElement> created;
    if (HRESULT hr = engine_.Resources().Skin().controls.CreateControl(elementName, nameSpace, &created); FAILED(hr))
        return hr;
    // The local reference to the site ends with this method, so a control that wants to keep its
    // site must take its own reference in SetSite.
    ComPtr<ControlSite> site = MakeComObject<ControlSite>(&engine_, page);
    if (!site)
        return E_OUTOFMEMORY;
    // The control is handed over even when SetSite fails. A caller that gets a failure code must
    // therefore still check *control and release it when set.
    const HRESULT hr = created->SetSite(site.Get());
    *control = created.Detach();
    return hr;
}

HRESULT PluginServices::CreateEffectObject(const wchar_t* name, const wchar_t* nameSpace, IUnknown** effect)
{
    if (!effect)
        return E_POINTER;
    *effect = nullptr;
    ComPtr<IEffect> created;
    if (HRESULT hr = engine_.Resources().Skin().effects.CreateEffect(
            name, nameSpace, static_cast<IOsdScreenService*>(&engine_.Draw()), &created);
        FAILED(hr))
        return hr;
    *effect = created.Detach();
    return S_OK;
}
