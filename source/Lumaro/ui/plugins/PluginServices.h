#pragma once
// The engine's plug-ins' face: the effect service and the host callbacks the plug-ins
// reach through the engine, and the making of controls, effects and effect stacks
// through the control and effect extensions. The extension lists themselves live in the
// skin state of the engine's resources, beside the theme whose prototypes they made, so
// that both go together.
#include "Lumaro/ui/OsdServices.h"
#include "idl/ControlInterfaces.h"

#include <string>
#include <vector>

class ControlSite;
class OsdEngine;
class Page;
struct IEffectStack;
struct NamedScriptObject;

class PluginServices final : public IOsdEffectService, public IOsdHostCallback {
public:
    explicit PluginServices(OsdEngine& engine) : engine_(engine) {}
    PluginServices(const PluginServices&) = delete;
    PluginServices& operator=(const PluginServices&) = delete;

    // The engine's identity: every interface it answers.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }

    // IOsdEffectService: nothing to create while no effect extension is loaded.
    HRESULT CreateEffects(PropertyTableList* tables) override;

    // IOsdHostCallback.
    HRESULT CreateWaitWindow(IQueryProgressSink** window) override;
    HRESULT PrintNow(const PrintJob* job) override;
    // Runs the image-load job at once.
    HRESULT LoadImageNow(ImageLoadJob* job) override;

    // Loads pluginRoot's "Controls/", "Effects/" and "DataProviders/" and every sub-folder
    // of programFolder's "mods/" (as data providers), each in byte order of the names,
    // then collects the providers' script objects; S_OK.
    HRESULT LoadExtensions(const std::wstring& pluginRoot, const std::wstring& programFolder);
    // E_FAIL whatever happened (callers ignore it).
    HRESULT CollectNamedObjects();
    const std::vector<NamedScriptObject>& NamedObjects();
    // A control of the plug-ins with a new site of the engine and page (none for a theme's
    // prototype); the result of creation, else that of the control's SetSite.
    HRESULT CreateControl(const wchar_t* elementName, const wchar_t* nameSpace, Page* page, IControlElement** control);
    // Creates an effect through the effect extensions, with the engine as its host; E_FAIL
    // when none creates it.
    HRESULT CreateEffectObject(const wchar_t* name, const wchar_t* nameSpace, IUnknown** effect);
    // A new effect stack over the site's effects; overlayMode 1 for its overlay stack.
    HRESULT CreateEffectStack(ControlSite* site, LONG overlayMode, IEffectStack** stack);

private:
    OsdEngine& engine_;
};
