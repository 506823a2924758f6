/*
 * Loads plug-in objects from folders and asks them in turn for controls, effects and script
 * objects. LoadFolder gathers the module files in sorted order and keeps one IUnknown for each
 * module that can create the list's class. The derived lists then query each object for their own
 * interface and pass over those without it. Position in the list is priority when creating, so a
 * folder loaded earlier wins over a later one.
 */
#include "Lumaro/ui/plugins/ExtensionList.h"

#include "Lumaro/ui/plugins/PluginModule.h"
#include "common/TraceLog.h"
#include "platform/fs/WidePath.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The paths of the folder's "*.so" files (links to files included), in byte order.
std::vector<std::filesystem::path> ModuleFiles(const std::wstring& folder)
{
    std::vector<std::filesystem::path> files;
    std::filesystem::path folderPath;
    if (const HRESULT hr = PathFromWide(folder, &folderPath); FAILED(hr)) {
        GetTraceLog().Error1(hr, L"Failed to list the folder", folder.c_str());
        return files;
    }
    std::error_code error;
    // A folder that cannot be opened gives no files, and an error on the way ends the loop but
    // keeps what was found so far.
    for (std::filesystem::directory_iterator it(folderPath, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        // Kept apart from error, so that a file that cannot be examined, such as a broken link, is
        // left out without ending the listing.
        std::error_code statError;
        // Only the last suffix counts: "a.so" passes, "a.so.1" does not.
        if (path.extension() == ".so" && std::filesystem::is_regular_file(path, statError))
            files.push_back(path);
    }
    // Directory iteration has no specified order, so sorting makes the load order repeatable.
    // Compared by bytes, "B.so" comes before "a.so".
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });
    return files;
}

} // namespace

HRESULT ExtensionList::LoadFolder(const std::wstring& folder)
{
    for (const std::filesystem::path& file : ModuleFiles(folder)) {
        ComPtr<IUnknown> object;
        void* module = nullptr;
        if (FAILED(CreateObjectFromDll(WideFromPath(file), clsid_, IUnknown::Iid, reinterpret_cast<void**>(&object),
                                       &module)))
            continue;
        objects_.push_back(std::move(object));
        // Control and data provider lists are made with this flag set, effect lists without it.
        if (registerTypeLibraries_)
            RegisterModuleTypeLibrary(module);
    }
    return S_OK;
}

HRESULT ControlExtensions::CreateControl(const wchar_t* elementName, const wchar_t* nameSpace,
                                         IControlElement** control) const
{
    if (!control)
        return E_POINTER;
    *control = nullptr;
    // Null names reach the extensions as empty strings.
    const Bstr element{std::wstring_view(elementName ? elementName : L"")};
    const Bstr space{std::wstring_view(nameSpace ? nameSpace : L"")};
    for (size_t i = 0; i < Count(); ++i) {
        ComPtr<IControlExtension> extension;
        if (FAILED(At(i)->QueryInterface(IControlExtension::Iid, reinterpret_cast<void**>(&extension))))
            continue;
        // Success with a null control counts as not created, and the next extension is asked.
        if (SUCCEEDED(extension->CreateControl(element.Get(), space.Get(), control)) && *control)
            return S_OK;
        *control = nullptr;
    }
    return E_FAIL;
}

HRESULT EffectExtensions::CreateEffect(const wchar_t* elementName, const wchar_t* nameSpace, IUnknown* host,
                                       IEffect** effect) const
{
    if (!effect)
        return E_POINTER;
    *effect = nullptr;
    const Bstr element{std::wstring_view(elementName ? elementName : L"")};
    const Bstr space{std::wstring_view(nameSpace ? nameSpace : L"")};
    for (size_t i = 0; i < Count(); ++i) {
        ComPtr<IEffectExtension> extension;
        if (FAILED(At(i)->QueryInterface(IEffectExtension::Iid, reinterpret_cast<void**>(&extension))))
            continue;
        if (SUCCEEDED(extension->CreateEffect(element.Get(), space.Get(), host, effect)) && *effect)
            return S_OK;
        *effect = nullptr;
    }
    return E_FAIL;
}

void DataProviders::CollectNamedObjects(std::vector<NamedScriptObject>& objects) const
{
    for (size_t i = 0; i < Count(); ++i) {
        ComPtr<IDataProviderExtension> provider;
        if (FAILED(At(i)->QueryInterface(IDataProviderExtension::Iid, reinterpret_cast<void**>(&provider))))
            continue;
        Bstr name;
        // A fresh record for each provider: its library stays all zero and its version 1.0 unless
        // GetTypeLibInfo succeeds.
        NamedScriptObject record;
        if (FAILED(provider->GetNamedObject(&name, &record.object)))
            continue;
        record.name = name.view();
        GUID library = {};
        LONG major = 1, minor = 0;
        // Type library details are optional; a provider that fails here is still added with its
        // name and object.
        if (SUCCEEDED(provider->GetTypeLibInfo(&library, &major, &minor))) {
            record.library = library;
            record.major = major;
            record.minor = minor;
        }
        objects.push_back(std::move(record));
    }
}
