/*
 * Makes the test elements by name and publishes the type library data of the test plug-in.
 * CreateControl maps a name to a class and leaves construction to MakeControl, while both
 * extension objects report the library's identity through WriteTypeLibInfo. LumaroGetTypeLib
 * exposes the same identity together with the constants.
 */
#include "plugin/TestExtensions.h"

#include "idl/PluginTypeLib.h"
#include "plugin/TestControls.h"
#include "plugin/TestListControl.h"
#include "plugin/TestTypedControl.h"

namespace {

// QueryInterface gives the caller a reference of its own; the one held by made is dropped on
// return, so a failed query destroys the new object.
template <class Control>
HRESULT MakeControl(IControlElement** control)
{
    ComPtr<Control> made = MakeComObject<Control>();
    if (!made)
        return E_OUTOFMEMORY;
    return made->QueryInterface(IControlElement::Iid, reinterpret_cast<void**>(control));
}

HRESULT WriteTypeLibInfo(GUID* library, LONG* major, LONG* minor)
{
    if (!library || !major || !minor)
        return E_POINTER;
    *library = kTestTypeLibrary;
    *major = kTestTypeLibraryMajor;
    *minor = kTestTypeLibraryMinor;
    return S_OK;
}

const PluginTypeLibConstant kConstants[] = {{L"tcFirst", 1}, {L"tcSecond", 2}};
// The trailing 2 is the length of kConstants and must change with it. The object is static, so the
// pointer LumaroGetTypeLib returns stays valid while the module is loaded.
const PluginTypeLib kTypeLib = {kTestTypeLibrary, WORD(kTestTypeLibraryMajor), WORD(kTestTypeLibraryMinor), kConstants,
                                2};

} // namespace

HRESULT TestControlExtension::CreateControl(BSTR elementName, BSTR nameSpace, IControlElement** control)
{
    if (!control)
        return E_POINTER;
    *control = nullptr;
    if (BstrView(nameSpace) != kTestControlsNamespace)
        return E_FAIL;
    if (BstrView(elementName) == L"plain")
        return MakeControl<PlainTestControl>(control);
#ifndef LUMARO_TEST_PLUGIN_SECOND
    if (BstrView(elementName) == L"focusable")
        return MakeControl<FocusableTestControl>(control);
    if (BstrView(elementName) == L"list")
        return MakeControl<ListTestControl>(control);
    if (BstrView(elementName) == L"typed")
        return MakeControl<TypedTestControl>(control);
#endif
    // Unknown names end here with *control still null; in the second build so do "focusable",
    // "list" and "typed".
    return E_FAIL;
}

HRESULT TestControlExtension::GetTypeLibInfo(GUID* library, LONG* major, LONG* minor)
{
    return WriteTypeLibInfo(library, major, minor);
}

// The provider itself is the named object, so the caller receives a counted reference to it and a
// name string it must free.
HRESULT TestDataProvider::GetNamedObject(BSTR* name, IUnknown** object)
{
    if (!name || !object)
        return E_POINTER;
    *name = SysAllocString(kTestNamedObject);
    return QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(object));
}

HRESULT TestDataProvider::GetTypeLibInfo(GUID* library, LONG* major, LONG* minor)
{
    return WriteTypeLibInfo(library, major, minor);
}

extern "C" __attribute__((visibility("default"))) const PluginTypeLib* LumaroGetTypeLib()
{
    return &kTypeLib;
}

static_assert(std::is_same_v<decltype(&LumaroGetTypeLib), PluginTypeLibFunction>, "the host's entry point type");
