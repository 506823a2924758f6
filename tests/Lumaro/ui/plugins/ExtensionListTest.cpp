#include "Lumaro/ui/plugins/ExtensionList.h"
#include "Lumaro/ui/plugins/PluginModule.h"
#include "platform/script/TypeLibraries.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

namespace {

const wchar_t kTestNamespace[] = L"urn:lumaro-test:controls";

// The file name of the module whose code the object's table lives in.
std::string ModuleOf(IUnknown* object)
{
    Dl_info info = {};
    if (!object || !dladdr(*reinterpret_cast<void**>(object), &info) || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).filename().string();
}

class ExtensionListTest : public ::testing::Test {
protected:
    std::wstring Folder(const std::string& name)
    {
        std::filesystem::create_directories(root.File(name));
        return std::filesystem::path(root.File(name) + "/").wstring();
    }
    void Copy(const char* from, const std::string& to)
    {
        std::filesystem::copy_file(from, root.File(to), std::filesystem::copy_options::overwrite_existing);
    }

    test_support::TemporaryFolder root;
};

TEST_F(ExtensionListTest, TheFirstModuleByNameCreatesAndForeignFilesAreSkipped)
{
    const std::wstring controls = Folder("Controls");
    std::ofstream(root.File("Controls/0-text.so")) << "not a module\n";
    Copy(LUMARO_TEST_NOT_PLUGIN, "Controls/1-foreign.so");
    Copy(LUMARO_TEST_PLUGIN_SECOND, "Controls/2-second.so");
    Copy(LUMARO_TEST_PLUGIN, "Controls/3-first.so");
    Copy(LUMARO_TEST_PLUGIN, "Controls/4-not-a-module.txt");
    std::filesystem::create_directories(root.File("Controls/5-folder.so"));

    ControlExtensions extensions;
    ASSERT_EQ(extensions.LoadFolder(controls), S_OK);
    ASSERT_EQ(extensions.Count(), 2u);

    ComPtr<IControlElement> control;
    ASSERT_EQ(extensions.CreateControl(L"plain", kTestNamespace, &control), S_OK);
    EXPECT_EQ(ModuleOf(control.Get()), "2-second.so");
    ASSERT_EQ(extensions.CreateControl(L"focusable", kTestNamespace, &control), S_OK);
    EXPECT_EQ(ModuleOf(control.Get()), "3-first.so");
    EXPECT_EQ(extensions.CreateControl(L"plain", L"urn:other", &control), E_FAIL);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(extensions.CreateControl(L"unknown", kTestNamespace, &control), E_FAIL);

    ControlExtensions empty;
    EXPECT_EQ(empty.LoadFolder(Folder("nowhere/Controls")), S_OK);
    EXPECT_EQ(empty.CreateControl(L"plain", kTestNamespace, &control), E_FAIL);
}

TEST_F(ExtensionListTest, ADataProviderOfAModGivesItsNamedObjectAndTypeLibrary)
{
    const std::wstring mod = Folder("mods/extra");
    Copy(LUMARO_TEST_PLUGIN, "mods/extra/provider.so");
    DataProviders providers;
    ASSERT_EQ(providers.LoadFolder(Folder("DataProviders")), S_OK);
    ASSERT_EQ(providers.LoadFolder(mod), S_OK);
    std::vector<NamedScriptObject> objects;
    providers.CollectNamedObjects(objects);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].name, L"testdata");
    EXPECT_NE(objects[0].object, nullptr);
    EXPECT_EQ(objects[0].library, MakeGuid("3F0C1E55-7A4B-4C1D-9E2F-6B8A5D4C3B21"));
    EXPECT_EQ(objects[0].major, 2);
    EXPECT_EQ(objects[0].minor, 1);

    std::vector<TypeLibraryConstant> constants;
    ASSERT_EQ(FindTypeLibrary(objects[0].library, 2, 1, &constants), S_OK);
    ASSERT_EQ(constants.size(), 2u);
    EXPECT_EQ(constants[0].name, L"tcFirst");
    EXPECT_EQ(constants[1].value, 2);
}

TEST_F(ExtensionListTest, CreateObjectFromDllClosesWhatItCannotUse)
{
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    void* module = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        CreateObjectFromDll(L"", CLSID_ControlExtension, IUnknown::Iid, reinterpret_cast<void**>(&object), &module),
        E_POINTER);
    EXPECT_EQ(CreateObjectFromDll(std::filesystem::path(LUMARO_TEST_NOT_PLUGIN).wstring(), CLSID_ControlExtension,
                                  IUnknown::Iid, reinterpret_cast<void**>(&object), &module),
              E_FAIL);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(module, nullptr);
    const CLSID unserved = MakeGuid("0E6A53F1-2B7C-4D8E-9F10-A1B2C3D4E5F6");
    EXPECT_EQ(CreateObjectFromDll(std::filesystem::path(LUMARO_TEST_PLUGIN).wstring(), unserved, IUnknown::Iid,
                                  reinterpret_cast<void**>(&object), &module),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(CreateObjectFromDll(std::filesystem::path(LUMARO_TEST_PLUGIN).wstring(), CLSID_ControlExtension,
                                  IControlExtension::Iid, reinterpret_cast<void**>(&object), &module),
              S_OK);
    EXPECT_NE(module, nullptr);
    object->Release();
}

} // namespace
