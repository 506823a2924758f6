// The default skin's picture grid by folder before the real library: it opens the
// library's folder tree, found by its id whatever the tree is called, and shows the
// folders imported into the library.
#include "PlayerPageHelpers.h"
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

using PictureGridPageTest = PageTest;

TEST_F(PictureGridPageTest, TheFolderGridShowsTheFoldersImportedIntoTheLibrary)
{
    MediaStore& store = services_test::ContentLibrary::Get().Store();
    ASSERT_NE(library_test::Import(store, store.GetPredefinedContainerId(PredefinedAllMedia), true,
                                   L"object.container.storageFolder.root", {{L"dc:title", L"Holidays"}}),
              -1);
    StartDefaultSkin();
    host->Run([&] {
        engine->Pages().Navigate(Bstr(L"picturegrid.page").Get(), Variant(L"folders"), Variant(L"Folders"), Variant(),
                         VARIANT_FALSE, VARIANT_TRUE);
    });
    ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"picturegrid.page"; }, std::chrono::seconds(60)));
    EXPECT_TRUE(TickUntil([&] { return ListsText<ILumaroThumbnail>(L"pictures", L"Holidays"); },
                          std::chrono::seconds(60)));
}

} // namespace
