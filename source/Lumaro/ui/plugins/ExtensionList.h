#pragma once
// The engine's plug-in objects: one list per kind (controls, effects, data providers),
// each filled from folders of modules that serve its class, and asked in load order to
// create a control or an effect, or to name its script objects. A folder's modules
// ("*.so") load in byte order of their names; modules that fail are skipped silently.
#include "idl/Extensions.h"
#include "platform/com/ComPtr.h"

#include <string>
#include <vector>

class ExtensionList {
public:
    ExtensionList(REFCLSID clsid, bool registerTypeLibraries)
            : clsid_(clsid),
              registerTypeLibraries_(registerTypeLibraries)
    {}
    ExtensionList(const ExtensionList&) = delete;
    ExtensionList& operator=(const ExtensionList&) = delete;

    // Appends the object of every module of the folder that serves the class; S_OK.
    HRESULT LoadFolder(const std::wstring& folder);
    size_t Count() const { return objects_.size(); }
    // Lets every object go; the modules stay loaded.
    void Clear() { objects_.clear(); }
    IUnknown* At(size_t index) const { return objects_[index].Get(); }

private:
    CLSID clsid_;
    bool registerTypeLibraries_;
    std::vector<ComPtr<IUnknown>> objects_;
};

class ControlExtensions : public ExtensionList {
public:
    ControlExtensions() : ExtensionList(CLSID_ControlExtension, true) {}
    // The first extension that creates it wins; E_FAIL when none does.
    HRESULT CreateControl(const wchar_t* elementName, const wchar_t* nameSpace, IControlElement** control) const;
};

class EffectExtensions : public ExtensionList {
public:
    EffectExtensions() : ExtensionList(CLSID_EffectExtension, false) {}
    // The first extension that creates it wins; E_FAIL when none does.
    HRESULT CreateEffect(const wchar_t* elementName, const wchar_t* nameSpace, IUnknown* host, IEffect** effect) const;
};

// A script object a data provider offers, added to every page's script engine.
struct NamedScriptObject {
    std::wstring name;
    ComPtr<IUnknown> object;
    GUID library = {};
    LONG major = 1;
    LONG minor = 0;
};

class DataProviders : public ExtensionList {
public:
    DataProviders() : ExtensionList(CLSID_DataProviderExtension, true) {}
    // Appends the named object of every provider that gives one, in list order.
    void CollectNamedObjects(std::vector<NamedScriptObject>& objects) const;
};
