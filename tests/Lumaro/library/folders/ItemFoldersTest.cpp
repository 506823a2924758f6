/*
 * Asks the application object about items: whether they lie under a listed drive, whether their
 * network share is disconnected, what folder they are in, and to reconnect the share. Items are
 * built from DIDL text with an origin client that stands for this machine or another server. The
 * first test uses a share that answers. The second replaces fstab, the mount program and the GVfs
 * folder with its own, then reads the recorded mount arguments and the trace log to see what
 * reconnecting did.
 */
#include "FolderTestHelpers.h"
#include "Lumaro/library/items/ItemTestHelpers.h"

#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "platform/com/Bstr.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/RecordingScript.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

using namespace folder_tests;

namespace {

// Builds one music track whose id and resource are set apart, because the questions below depend
// on different ones of the two. Both texts go into the XML unescaped, so they must hold no markup
// characters.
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
    // Marks the items of this client as coming from another server.
    remote->onThisMachine = FALSE;

    const std::wstring path = Utf8ToWide(mount.Path() + "/Music/a.mp3");
    // All three items have a resource under the mount point, so it is the id and the origin that
    // decide. A path as id counts for the local client, the library id "12" does not, and the same
    // path from the remote client does not.
    const struct {
        std::wstring id;
        IUpnpServiceClient* origin;
        bool underDriveList;
    } cases[] = {{path, local.Get(), true}, {L"12", local.Get(), false}, {path, remote.Get(), false}};
    for (const auto& c : cases) {
        ComPtr<ISearchResultItem> item = item_test::ItemFromDidl(Item(c.id, path), c.origin);
        // Starts true, so the expected false answers must really be written.
        VARIANT_BOOL answer = VARIANT_TRUE;
        EXPECT_EQ(app->IsObjectUnderDriveList(item.Get(), &answer), S_OK);
        EXPECT_EQ(answer != VARIANT_FALSE, c.underDriveList);
        // The share answers, so it is not disconnected.
        EXPECT_EQ(app->IsNetworkShareDisconnected(item.Get(), &answer), S_OK);
        EXPECT_EQ(answer, VARIANT_FALSE);
        EXPECT_EQ(app->ConnectNetworkShare(item.Get()), S_OK);
        Bstr folder;
        EXPECT_EQ(app->GetFolderOfItem(item.Get(), &folder), S_OK);
        // The folder is taken from the resource, so even the item with id "12" and the remote one
        // give the Music folder.
        EXPECT_EQ(folder.view(), Utf8ToWide(mount.Path() + "/Music"));
    }

    // A resource without a slash has no folder: the call succeeds with an empty text.
    ComPtr<ISearchResultItem> bare = item_test::ItemFromDidl(Item(L"13", L"a.mp3"), local.Get());
    Bstr folder;
    EXPECT_EQ(app->GetFolderOfItem(bare.Get(), &folder), S_OK);
    EXPECT_EQ(folder.view(), L"");

    // Starts true again: the refused calls must still leave false behind.
    VARIANT_BOOL answer = VARIANT_TRUE;
    EXPECT_EQ(app->IsObjectUnderDriveList(nullptr, &answer), E_INVALIDARG);
    EXPECT_EQ(app->IsNetworkShareDisconnected(nullptr, &answer), E_INVALIDARG);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(app->GetFolderOfItem(nullptr, &folder), E_INVALIDARG);
    EXPECT_EQ(app->ConnectNetworkShare(nullptr), E_INVALIDARG);
}

// A live object whose share is not mounted is on a disconnected share, and reconnecting
// mounts the share that holds its path, or logs why it could not; library items and the
// items of other servers are never on one and touch nothing.
TEST(ItemFoldersTest, AnObjectOnAShareThatIsNotMountedIsDisconnectedAndConnectingMountsIt)
{
    folder_test::IsolatedFolders folders;
    // The process id keeps this run's log apart from that of another run at the same time.
    const std::wstring program = L"LumaroItemFoldersTest" + std::to_wstring(::getpid());
    // The setting is written before tracing starts, for the log that is read at the end.
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);
    test_support::TemporaryFolder machine{"lumaro-shares"};
    // An entry for a share that is listed but not mounted: its mount point is the music folder
    // below the test's own folder.
    std::ofstream(machine.File("fstab")) << "nas:/music " << machine.Path() << "/music nfs noauto,user 0 0\n";
    const std::string record = machine.File("record");
    // Stands in for the system's mount command and writes its arguments to the record file.
    test_support::WriteRecordingProgram(machine.File("mount"), record);
    // The test's folder comes first in PATH, so a search for "mount" finds the recording program
    // before the real one.
    folder_test::ScopedEnvironment path("PATH", machine.Path() + ":" + std::getenv("PATH"));
    // Makes GIO use its local implementation, so a GVfs daemon on the machine plays no part.
    folder_test::ScopedEnvironment withoutGvfs("GIO_USE_VFS", "local");

    AppObject::Seams seams;
    // With no drives listed, a disconnected answer must come from the share paths set below.
    seams.folders.drives = [] { return std::vector<Drive>{}; };
    // The test writes the fstab file but creates neither the mountinfo file nor the gvfs folder,
    // so no share appears as mounted.
    seams.folders.reconnect = {machine.File("fstab"), machine.File("mountinfo"), machine.Path() + "/gvfs",
                               std::chrono::minutes(2)};
    ComPtr<ILumaro> app;
    // Created directly, because CreateApp sets the drive list and no reconnect paths.
    ASSERT_EQ(AppObject::Create(L"/opt/lumaro/", Utf8ToWide(folders.DataFolder()), nullptr, nullptr, nullptr,
                                app.GetAddressOf(), seams),
              S_OK);
    ComPtr<item_test::RecordingDirectoryClient> local = MakeComObject<item_test::RecordingDirectoryClient>();
    ComPtr<item_test::RecordingDirectoryClient> remote = MakeComObject<item_test::RecordingDirectoryClient>();
    remote->onThisMachine = FALSE;
    const auto item = [](const std::wstring& id, IUpnpServiceClient* origin) {
        return item_test::ItemFromDidl(Item(id, L"a.mp3"), origin);
    };

    const std::wstring share = Utf8ToWide(machine.Path() + "/music/Albums");
    // The server and share are part of the folder name, as GVfs writes them. Names under .invalid
    // are reserved and never resolve, so no real server is reached.
    const std::string gvfsShare = machine.Path() + "/gvfs/smb-share:server=nas.invalid,share=music/Albums";
    const auto disconnected = [&](const ComPtr<ISearchResultItem>& object) {
        VARIANT_BOOL answer = VARIANT_FALSE;
        EXPECT_EQ(app->IsNetworkShareDisconnected(object.Get(), &answer), S_OK);
        return answer != VARIANT_FALSE;
    };
    EXPECT_TRUE(disconnected(item(share, local.Get())));
    EXPECT_TRUE(disconnected(item(Utf8ToWide(gvfsShare), local.Get())));
    EXPECT_FALSE(disconnected(item(L"12", local.Get())));
    EXPECT_FALSE(disconnected(item(share, remote.Get())));

    EXPECT_EQ(app->ConnectNetworkShare(item(L"12", local.Get()).Get()), S_OK);
    EXPECT_EQ(app->ConnectNetworkShare(item(share, remote.Get()).Get()), S_OK);
    // The missing record shows that neither the library item nor the remote item ran the mount
    // program.
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_EQ(app->ConnectNetworkShare(item(share, local.Get()).Get()), S_OK);
    // The item's path ends in music/Albums, but the program gets the mount point alone, ending in
    // /music, found by matching the path against fstab.
    EXPECT_EQ(test_support::ReadRecordedArguments(record), std::vector<std::string>{machine.Path() + "/music"});

    // Without GVfs a GVfs share cannot be mounted: the call returns, and the log says why.
    EXPECT_EQ(app->ConnectNetworkShare(item(Utf8ToWide(gvfsShare), local.Get()).Get()), S_OK);
    // The log is closed before it is read back, so that its lines are in the file.
    GetTraceLog().Close();
    const std::string log = test_support::ReadText(GetTraceLogPath(program));
    EXPECT_NE(log.find("Network share not reconnected, 0x80070032, " + gvfsShare), std::string::npos) << log;
}
