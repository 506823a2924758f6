/*
 * Runs script functions in a hosted page against a real media store and checks the import list and
 * the scan folder list. The scan folder is set up natively through the store, while the imported
 * folder is added by the script itself. Each script function joins what it read with "|" into one
 * string, so a single comparison covers the count, the title and the named properties.
 */
#include "FolderTestHelpers.h"
#include "Lumaro/library/AppTestHost.h"

#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace folder_tests;

// A settings page imports a folder and reads both lists by name.
TEST(ScriptListsTest, PagesImportAndReadTheListsByName)
{
    folder_test::IsolatedFolders folders;
    test_support::TemporaryFolder media{"lumaro-script-media"};
    // Only films is created on disk; the scan folder "found" is registered by path alone.
    std::filesystem::create_directory(media.Path() + "/films");
    app_test::AppTestHost host(folders.DataFolder());
    ASSERT_EQ(host.CreateResult(), S_OK);
    // The asserts inside the lambda leave only the lambda, so the test body goes on after a
    // failure here.
    host.Run([&] {
        MediaStore* store = GetMediaStore(kScriptingStoreIndex);
        ASSERT_TRUE(store);
        BOOL changed = FALSE;
        ASSERT_EQ(
            store->SetScanFolder({Utf8ToWide(media.Path() + "/found"), 4, 0, L"", L"", 1, L"Drama"}, FALSE, &changed),
            S_OK);
    });
    ASSERT_EQ(host.LoadScript(LR"(
function importFolder(path) {
    lumaro.ImportFolder(path, 4, true, "", "%title%", "", "", "", "", "Director", "", "PG");
    var imports = lumaro.GetImportList();
    return imports.Count + "|" + imports.GetItemTitle(0);
}
function scanFolders() {
    var list = lumaro.GetScanFolderList();
    var bag = list.GetItemPropBag(0);
    return list.Count + "|" + list.GetItemTitle(0) + "|" + bag.GetPropertyByName("autotype") + "|" +
        bag.GetPropertyByName("genre");
}
function entry(path) {
    var bag = lumaro.GetMediaFileTypePropBag(path);
    return bag.GetPropertyByName("type") + "|" + bag.GetPropertyByName("filename") + "|" +
        bag.GetPropertyByName("director") + "|" + bag.GetPropertyByName("mpaa") + "|" +
        lumaro.GetMediaFileType(path);
}
)"),
              S_OK);
    const std::wstring films = Utf8ToWide(media.Path() + "/films");
    Variant imported = host.CallScript(L"importFolder", {Variant(std::wstring_view(films))});
    // The type is checked first because bstrVal is only meaningful in a variant that holds a
    // string.
    ASSERT_EQ(imported.vt, VT_BSTR) << host.ScriptErrors().size();
    EXPECT_EQ(std::wstring(BstrView(imported.bstrVal)), L"1|" + films);
    Variant found = host.CallScript(L"scanFolders");
    ASSERT_EQ(found.vt, VT_BSTR);
    // The 4 and Drama are the values given to SetScanFolder, read back as autotype and genre.
    EXPECT_EQ(std::wstring(BstrView(found.bstrVal)), L"1|" + Utf8ToWide(media.Path() + "/found") + L"|4|Drama");
    Variant stored = host.CallScript(L"entry", {Variant(std::wstring_view(films))});
    ASSERT_EQ(stored.vt, VT_BSTR);
    // The entry keeps the type 4 and the texts given to ImportFolder, while GetMediaFileType
    // answers 0 for the same path.
    EXPECT_EQ(std::wstring(BstrView(stored.bstrVal)), L"4|%title%|Director|PG|0");
    EXPECT_TRUE(host.ScriptErrors().empty());
}
