/*
 * Checks the drive list that a page script gets, against a made-up machine, simulated trays and a
 * fake player. The list is filled from the machine at once, while a disc look-up for each listed
 * drive runs in the background and later replaces the drive's type and item. Tests hold the
 * look-ups back with lookupsMayEnd and wait on madeItems to learn that they have gone through.
 * Every rebuild of the list and every look-up that still finds its drive calls the page's OnChange
 * once, so the change count shows which of them took effect.
 */
#include "FolderTestHelpers.h"
#include "Lumaro/library/AppTestHost.h"
#include "Lumaro/library/items/ItemTestHelpers.h"

#include "platform/com/Bstr.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace folder_tests;

namespace {

// The page: keeps the list it got and counts its OnChange calls.
constexpr wchar_t kPage[] = LR"(
var drives = null;
var changes = 0;
function open() { drives = lumaro.GetDrives(function () { changes++; }); return drives; }
function changeCount() { return changes; }
function release() { drives = null; }
)";

// The script and the test hold the same list: the script receives the change calls, and the test
// reads the drives through the COM interface.
class DrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One drive for each case: a mounted disc, a fixed disk that must not be listed, a network
        // share, and an optical drive without a mount, which is listed under its device node.
        machine = {
            Mounted(optical.Path(), "/dev/sr1", DriveKind::CdRom), Mounted(fixed.Path(), "/dev/sda1", DriveKind::Fixed),
            Mounted(share.Path(), "server:/music", DriveKind::Remote), Mounted("", "/dev/sr2", DriveKind::CdRom)};
        AppObject::Seams seams;
        // Returns the current value of machine at each call, so a test changes the drives by
        // assigning to machine and then firing OnDrivesChanged.
        seams.folders.drives = [this] { return machine; };
        seams.folders.trays = &trays;
        host = std::make_unique<app_test::AppTestHost>(folders.DataFolder(), seams);
        ASSERT_EQ(host->CreateResult(), S_OK);
        // The fake player knows the discs of a table; each look-up waits for the test's word.
        host->player->detectDisc = [this](BSTR drivePath, LONG* kind, BSTR, BSTR* label, BSTR*, DiscDataBlock*) {
            // The limit keeps a look-up from blocking for good when a test never releases it.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!lookupsMayEnd && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // The key is the path the list shows: the mount point, or the device node for a drive
            // without one. A path missing from the table gives dtypeUnknown.
            const std::wstring path(BstrView(drivePath));
            *kind = discKinds.count(path) ? discKinds.at(path) : dtypeUnknown;
            *label = SysAllocString((L"Disc in " + path).c_str());
            return S_OK;
        };
        host->player->makeDiscItem = [this](BSTR, LONG, BSTR, const DiscDataBlock*, BSTR label,
                                            ISearchResultItem** item) {
            // Counts look-ups that found their disc information, including those whose drive has
            // left the list meanwhile.
            ++madeItems;
            ComPtr<ISearchResultItem> made = item_test::ItemFromDidl(
                L"<item id=\"d\" parentID=\"0\" restricted=\"1\"><dc:title>" + std::wstring(BstrView(label))
                + L"</dc:title><upnp:class>object.item.disk</upnp:class></item>");
            *item = made.Detach();
            return S_OK;
        };
        ASSERT_EQ(host->LoadScript(kPage), S_OK);
    }

    // Look-ups are released first, or they would hold up the end of the host for up to 30 seconds.
    // Then both references to the list, the test's and the script's, are dropped while the host
    // still exists. The host is null if SetUp failed early.
    void TearDown() override
    {
        lookupsMayEnd = true;
        list.Reset();
        if (host)
            host->CallScript(L"release");
    }

    static Drive Mounted(const std::string& mountPoint, const std::string& device, DriveKind kind)
    {
        Drive drive;
        drive.mountPoint = mountPoint;
        drive.deviceNode = device;
        drive.kind = kind;
        return drive;
    }

    // A failed ASSERT returns from this helper only, leaving list null in the calling test.
    void Open()
    {
        Variant drives = host->CallScript(L"open");
        ASSERT_EQ(drives.vt, VT_DISPATCH);
        ASSERT_EQ(drives.pdispVal->QueryInterface(ILumaroDrives::Iid, reinterpret_cast<void**>(list.GetAddressOf())),
                  S_OK);
    }

    LONG Changes() { return host->CallScript(L"changeCount").lVal; }

    std::wstring Text(ISearchResultItem* item, HRESULT (IBrowseItem::*getter)(BSTR*))
    {
        Bstr text;
        EXPECT_EQ((item->*getter)(&text), S_OK);
        return std::wstring(text.view());
    }

    std::vector<std::wstring> Paths()
    {
        std::vector<std::wstring> paths;
        host->Run([&] {
            LONG count = 0;
            list->get_Count(&count);
            for (LONG at = 0; at < count; ++at) {
                Bstr path;
                list->GetDrivePath(at, &path);
                paths.emplace_back(path.view());
            }
        });
        return paths;
    }

    // The host is declared after the trays, the table and the flags that its callbacks use, so it
    // is destroyed before them.
    folder_test::IsolatedFolders folders;
    test_support::TemporaryFolder optical{"lumaro-optical"};
    test_support::TemporaryFolder fixed{"lumaro-fixed"};
    test_support::TemporaryFolder share{"lumaro-share"};
    std::vector<Drive> machine;
    SimulatedTrays trays;
    // Has no lock although look-ups read it. Tests change it only before Open or after all earlier
    // look-ups have ended.
    std::map<std::wstring, LONG> discKinds;
    std::atomic<bool> lookupsMayEnd{false};
    std::atomic<int> madeItems{0};
    std::unique_ptr<app_test::AppTestHost> host;
    ComPtr<ILumaroDrives> list;
};

} // namespace

TEST_F(DrivesTest, ListsOpticalAndNetworkDrivesUntilTheirLookupsEnd)
{
    discKinds = {{Utf8ToWide(optical.Path()), dtypeDVD}, {Utf8ToWide(share.Path()), dtypeDisk}};
    Open();
    // Machine order without the fixed disk, so the share has index 1 and the unmounted drive index
    // 2.
    const std::vector<std::wstring> paths = {Utf8ToWide(optical.Path()), Utf8ToWide(share.Path()), L"/dev/sr2"};
    ASSERT_EQ(Paths(), paths);
    host->Run([&] {
        for (LONG at = 0; at < 3; ++at) {
            ComPtr<ISearchResultItem> info;
            ASSERT_EQ(list->GetMediaInfo(at, info.GetAddressOf()), S_OK);
            ASSERT_TRUE(info);
            EXPECT_EQ(Text(info.Get(), &IBrowseItem::GetClass), L"object.item.unknowndrive");
            EXPECT_EQ(Text(info.Get(), &IBrowseItem::GetTitle), paths[at]);
            EXPECT_EQ(Text(info.Get(), &IBrowseItem::GetRes), paths[at]);
            LONG type = -1;
            EXPECT_EQ(list->GetType(at, &type), S_OK);
            EXPECT_EQ(type, dtypeUnknown);
        }
        ComPtr<ISearchResultItem> info;
        EXPECT_EQ(list->GetMediaInfo(3, info.GetAddressOf()), E_INVALIDARG);
        // A null out-pointer is accepted for a valid index, while an index equal to the count is
        // refused.
        EXPECT_EQ(list->GetMediaInfo(0, nullptr), S_OK);
        Bstr path;
        EXPECT_EQ(list->GetDrivePath(-1, &path), E_INVALIDARG);
    });
    EXPECT_EQ(Changes(), 0);

    // Each finished look-up updates its drive and tells the page once.
    lookupsMayEnd = true;
    ASSERT_TRUE(host->RunUntil([&] { return madeItems == 3; }));
    EXPECT_EQ(Changes(), 3);
    host->Run([&] {
        LONG type = 0;
        list->GetType(0, &type);
        EXPECT_EQ(type, dtypeDVD);
        list->GetType(1, &type);
        EXPECT_EQ(type, dtypeDisk);
        ComPtr<ISearchResultItem> info;
        ASSERT_EQ(list->GetMediaInfo(0, info.GetAddressOf()), S_OK);
        EXPECT_EQ(Text(info.Get(), &IBrowseItem::GetTitle), L"Disc in " + paths[0]);
    });
}

TEST_F(DrivesTest, ADriveChangeRebuildsTheListAndLateLookupsOfGoneDrivesChangeNothing)
{
    discKinds = {{Utf8ToWide(optical.Path()), dtypeDVD}};
    lookupsMayEnd = true;
    Open();
    ASSERT_TRUE(host->RunUntil([&] { return madeItems == 3; }));
    ASSERT_EQ(Changes(), 3);
    // The tests reach the list's listener as Listeners()[0], which holds only while there is
    // exactly one.
    ASSERT_EQ(host->player->Listeners().size(), 1u);

    // The share goes and the idle drive gets a mount: the drive that stays keeps its type
    // and item until its new look-up ends.
    lookupsMayEnd = false;
    // Safe to replace here because the three look-ups have ended and new ones start only with the
    // next drive change.
    discKinds = {{Utf8ToWide(optical.Path()), dtypeCD}};
    machine = {Mounted(optical.Path(), "/dev/sr1", DriveKind::CdRom),
               Mounted(fixed.Path(), "/dev/sr2", DriveKind::CdRom)};
    host->Run([&] {
        ComPtr<ISearchResultItem> before;
        list->GetMediaInfo(0, before.GetAddressOf());
        host->player->Listeners()[0]->OnDrivesChanged();
        ComPtr<ISearchResultItem> after;
        list->GetMediaInfo(0, after.GetAddressOf());
        // Compares pointers: the rebuilt list carries over the very same item object, not an equal
        // one.
        EXPECT_EQ(before.Get(), after.Get());
        LONG type = 0;
        list->GetType(0, &type);
        // Still the old DVD type, although the table already says CD, because the new look-up is
        // held back.
        EXPECT_EQ(type, dtypeDVD);
    });
    // Three look-ups plus one call for the rebuild.
    EXPECT_EQ(Changes(), 4);
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{Utf8ToWide(optical.Path()), Utf8ToWide(fixed.Path())}));

    // The second drive leaves while its look-up waits: that look-up updates nothing.
    machine.pop_back();
    host->Run([&] { host->player->Listeners()[0]->OnDrivesChanged(); });
    EXPECT_EQ(Changes(), 5);
    lookupsMayEnd = true;
    // The first change started look-ups for two drives and the second for the one left, so 3 + 2 +
    // 1 = 6.
    ASSERT_TRUE(host->RunUntil([&] { return madeItems == 6; }));
    // Of the three released look-ups, the two for the optical drive each report a change and the
    // one for the removed drive does not: 5 + 2 = 7.
    EXPECT_EQ(Changes(), 7);
    EXPECT_EQ(Paths(), std::vector<std::wstring>{Utf8ToWide(optical.Path())});
    host->Run([&] {
        LONG type = 0;
        list->GetType(0, &type);
        EXPECT_EQ(type, dtypeCD);
    });
}

TEST_F(DrivesTest, TraysOfOpticalDrivesMove)
{
    lookupsMayEnd = true;
    Open();
    host->Run([&] {
        EXPECT_EQ(list->Eject(0), S_OK);
        EXPECT_EQ(list->Close(0), S_OK);
        // For the trays -1 is a valid index, unlike in GetDrivePath, and gives a command with an
        // empty device node.
        EXPECT_EQ(list->Eject(-1), S_OK);
        EXPECT_EQ(list->Close(-1), S_OK);
        // Index 1 is the network share: the call succeeds but moves nothing.
        EXPECT_EQ(list->Eject(1), S_OK);
        EXPECT_EQ(list->Eject(2), S_OK);
        EXPECT_EQ(list->Eject(3), E_INVALIDARG);
        EXPECT_EQ(list->Close(3), E_INVALIDARG);
    });
    // Six calls succeeded but only five commands are recorded, since the share has no tray. The
    // flag is true for Eject and false for Close.
    const std::vector<SimulatedTrays::Command> expected = {
        {"/dev/sr1", true}, {"/dev/sr1", false}, {"", true}, {"", false}, {"/dev/sr2", true}};
    EXPECT_EQ(trays.Commands(), expected);
}
