#include "FolderTestHelpers.h"
#include "Lumaro/library/items/ItemTestHelpers.h"

#include "platform/com/Bstr.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace folder_tests;

namespace {

std::wstring Item(const std::wstring& id, const std::wstring& res)
{
    return L"<item id=\"" + id
        + L"\" parentID=\"0\" restricted=\"1\"><dc:title>T</dc:title>"
          L"<upnp:class>object.item.audioItem.musicTrack</upnp:class><res>"
        + res + L"</res></item>";
}

} // namespace

TEST(ItemFoldersTest, DriveAndFolderQuestionsAboutItems)
{
    folder_test::IsolatedFolders folders;
    test_support::TemporaryFolder mount{"lumaro-share"};
    Drive share;
    share.kind = DriveKind::Remote;
    share.mountPoint = mount.Path();
    ComPtr<ILumaro> app;
    ASSERT_EQ(CreateApp(folders.DataFolder(), {share}, app), S_OK);
    ComPtr<item_test::RecordingDirectoryClient> local = MakeComObject<item_test::RecordingDirectoryClient>();
    ComPtr<item_test::RecordingDirectoryClient> remote = MakeComObject<item_test::RecordingDirectoryClient>();
    remote->onThisMachine = FALSE;

    const std::wstring path = Utf8ToWide(mount.Path() + "/Music/a.mp3");
    const struct {
        std::wstring id;
        IUpnpServiceClient* origin;
        bool underDriveList;
    } cases[] = {{path, local.Get(), true}, {L"12", local.Get(), false}, {path, remote.Get(), false}};
    for (const auto& c : cases) {
        ComPtr<ISearchResultItem> item = item_test::ItemFromDidl(Item(c.id, path), c.origin);
        VARIANT_BOOL answer = VARIANT_TRUE;
        EXPECT_EQ(app->IsObjectUnderDriveList(item.Get(), &answer), S_OK);
        EXPECT_EQ(answer != VARIANT_FALSE, c.underDriveList);
        // The share answers, so it is not disconnected.
        EXPECT_EQ(app->IsNetworkShareDisconnected(item.Get(), &answer), S_OK);
        EXPECT_EQ(answer, VARIANT_FALSE);
        EXPECT_EQ(app->ConnectNetworkShare(item.Get()), S_OK);
        Bstr folder;
        EXPECT_EQ(app->GetFolderOfItem(item.Get(), &folder), S_OK);
        EXPECT_EQ(folder.view(), Utf8ToWide(mount.Path() + "/Music"));
    }

    ComPtr<ISearchResultItem> bare = item_test::ItemFromDidl(Item(L"13", L"a.mp3"), local.Get());
    Bstr folder;
    EXPECT_EQ(app->GetFolderOfItem(bare.Get(), &folder), S_OK);
    EXPECT_EQ(folder.view(), L"");

    VARIANT_BOOL answer = VARIANT_TRUE;
    EXPECT_EQ(app->IsObjectUnderDriveList(nullptr, &answer), E_INVALIDARG);
    EXPECT_EQ(app->IsNetworkShareDisconnected(nullptr, &answer), E_INVALIDARG);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(app->GetFolderOfItem(nullptr, &folder), E_INVALIDARG);
    EXPECT_EQ(app->ConnectNetworkShare(nullptr), E_INVALIDARG);
}
