// The default skin's settings before the real library: the library section lists the
// folders imported into the library, the folders at the top of its "All Media".
#include "PlayerPageHelpers.h"
#include "idl/Vmsg.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/com/Bstr.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace player_test;

namespace {

using SettingsPageTest = PageTest;

TEST_F(SettingsPageTest, TheLibrarySectionListsTheFoldersImportedIntoTheLibrary)
{
    MediaStore& store = services_test::ContentLibrary::Get().Store();
    ASSERT_NE(library_test::Import(store, store.GetPredefinedContainerId(PredefinedAllMedia), true,
                                   L"object.container.storageFolder.root", {{L"dc:title", L"Holidays"}}),
              -1);
    StartDefaultSkin();
    host->Run([&] {
        engine->Pages().Navigate(Bstr(L"settings.page").Get(), Variant(), Variant(), Variant(), VARIANT_FALSE, VARIANT_TRUE);
    });
    ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"settings.page"; }, std::chrono::seconds(60)));
    // From the first row of the first section to the sections, and down to the library.
    ASSERT_TRUE(Remote(vmsgLeft));
    ASSERT_TRUE(Remote(vmsgDown));
    ASSERT_TRUE(Remote(vmsgSelect));
    EXPECT_TRUE(TickUntil([&] { return ListsText<ILumaroList>(L"folders", L"Holidays"); },
                          std::chrono::seconds(60)));
}

} // namespace
