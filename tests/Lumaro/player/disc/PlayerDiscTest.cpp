// The player's drive side on discs written at test time: what DetectDisc tells apart,
// the drive items MakeDiscItem builds, and media arriving and leaving a drive that is no
// optical drive (nothing auto-plays there).
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/PlayerTestHelpers.h"
#include "Lumaro/player/disc/DiscId.h"
#include "Lumaro/player/disc/OtherDiscFolders.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/com/Bstr.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/text/Utf.h"
#include "support/CdImages.h"
#include "support/DvdDiscs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using player_test::EventFrame;
using player_test::PlayerHandle;
using test_support::CdImage;
using test_support::TemporaryFolder;

// Counts OnDrivesChanged calls, so a test can tell how often the player has reported a drive
// change since the listener was added.
class CountingListener final : public ComObject<IDriveChangeListener> {
public:
    HRESULT OnDrivesChanged() override
    {
        ++calls;
        return S_OK;
    }
    int calls = 0;
};

// The out values of one DetectDisc call, with the two BSTR texts copied into wide strings so that
// they can be compared after the call's own Bstr objects are gone.
struct Detected {
    LONG kind = -1;
    std::wstring label;
    std::wstring identity;
    DiscDataBlock data{};
};

// Takes the getter as a pointer to member, so one helper reads the class, the resource and the
// title. The getter's HRESULT is not looked at; a failure shows only in the text that the caller
// compares.
std::wstring TextOf(ISearchResultItem* item, HRESULT (ISearchResultItem::*get)(BSTR*))
{
    Bstr text;
    (item->*get)(&text);
    return std::wstring(text.view());
}

class PlayerDiscTest : public ::testing::Test {
protected:
    // The discs are written once for the whole suite, since the tests only read them. The folder
    // comes first because the rest is written below its path, and the IFO path must be known
    // before the other disc folders can be made from it.
    static void SetUpTestSuite()
    {
        folder_ = new TemporaryFolder("player-disc");
        const std::string root = folder_->Path();
        cd_ = new CdImage(test_support::MakeCdImage(root, "audio", {300, 400}));
        dvdIfo_ = new std::string(dvd_test::MakeDvdFolder(root));
        disc_test::MakeOtherDiscFolders(root, *dvdIfo_);
        // A folder holding nothing but an empty subfolder: it has to be detected as a plain disk,
        // not as one of the disc kinds.
        std::filesystem::create_directories(root + "/data/pictures");
    }
    // Deletes in the reverse order of creation, so the folder goes after the objects that name
    // files in it.
    static void TearDownTestSuite()
    {
        delete dvdIfo_;
        delete cd_;
        delete folder_;
    }
    void SetUp() override
    {
        // A fatal assertion here keeps the test body from running on paths that were never made.
        ASSERT_FALSE(cd_->cuePath.empty());
        ASSERT_FALSE(dvdIfo_->empty());
        // No lookup leaves the machine.
        Settings::MainProcessRecord().useFreeDB = 0;
        // CD access is up before the player starts and is shut down in TearDown only after the
        // player is gone.
        ASSERT_EQ(CdAccessStartup(), 1);
        player = player_test::StartedPlayer(frame, osmOverlay);
        // Added after the player has started, so the counts in the tests begin at zero whatever
        // the start itself reports.
        listener = MakeComObject<CountingListener>();
        player->AddListener(listener.Get());
    }
    void TearDown() override
    {
        // The listener is taken out while the player still exists; after that the player goes,
        // then CD access.
        player->RemoveListener(listener.Get());
        player.reset();
        CdAccessShutdown();
    }

    // Expects S_OK for every path, the missing one too: an unknown disc is an answer in the kind,
    // not a failed call.
    Detected Detect(const std::string& path)
    {
        Detected result;
        Bstr label;
        Bstr identity;
        EXPECT_EQ(
            player->DetectDisc(Bstr(Utf8ToWide(path)).Get(), &result.kind, nullptr, &label, &identity, &result.data),
            S_OK);
        result.label = std::wstring(label.view());
        result.identity = std::wstring(identity.view());
        return result;
    }

    static std::string Root() { return folder_->Path(); }

    static TemporaryFolder* folder_;
    static CdImage* cd_;
    static std::string* dvdIfo_;
    EventFrame frame;
    PlayerHandle player;
    ComPtr<CountingListener> listener;
};

TemporaryFolder* PlayerDiscTest::folder_ = nullptr;
CdImage* PlayerDiscTest::cd_ = nullptr;
std::string* PlayerDiscTest::dvdIfo_ = nullptr;

TEST_F(PlayerDiscTest, DetectionTellsTheDiscKindsApart)
{
    const std::wstring dvdId = DiscId::ComputeDvdId(*dvdIfo_);
    ASSERT_FALSE(dvdId.empty());
    const std::string dvdRoot = Root() + "/disc";
    // The four DVD rows name one disc by its folder, with a trailing slash, by its IFO file and by
    // a flat folder, and all must give the same identity. Kinds without an identity give an empty
    // text.
    const struct {
        std::string path;
        LONG kind;
        std::wstring identity;
    } cases[] = {
        {dvdRoot, dtypeDVD, dvdId},         {dvdRoot + "/", dtypeDVD, dvdId},
        {*dvdIfo_, dtypeDVD, dvdId},        {Root() + "/flat", dtypeDVD, dvdId},
        {Root() + "/vcd", dtypeVCD, L""},   {cd_->cuePath, dtypeCD, DiscId::FormatCdId(cd_->cuePath)},
        {Root() + "/data", dtypeDisk, L""}, {Root() + "/missing", dtypeUnknown, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Detected detected = Detect(c.path);
        EXPECT_EQ(detected.kind, c.kind);
        EXPECT_EQ(detected.identity, c.identity);
    }
    // An IFO path is named after the folder that holds its VIDEO_TS folder.
    EXPECT_EQ(Detect(*dvdIfo_).label, L"disc");

    // A CD's table of contents is handed over in the data block, the rest zero.
    const Detected cd = Detect(cd_->cuePath);
    // The table of contents is read a second time straight from the image, so the player's copy is
    // compared with a separate reading.
    const int handle = OpenCDROM(cd_->cuePath);
    ASSERT_NE(handle, 0);
    BYTE toc[kCdTocSize] = {};
    ASSERT_EQ(ReadTOC(handle, toc), kCdSuccess);
    CloseCDROM(handle);
    EXPECT_EQ(std::memcmp(cd.data.bytes, toc, kCdTocSize), 0);
    EXPECT_TRUE(std::all_of(cd.data.bytes + kCdTocSize, std::end(cd.data.bytes), [](BYTE b) { return b == 0; }));

    LONG kind = -1;
    // An empty path is refused, unlike a missing folder, which DetectDisc answers with
    // dtypeUnknown.
    EXPECT_EQ(player->GetDriveType(Bstr(L"").Get(), &kind), E_INVALIDARG);
    EXPECT_EQ(player->GetDriveType(Bstr(Utf8ToWide(Root() + "/vcd")).Get(), &kind), S_OK);
    EXPECT_EQ(kind, dtypeVCD);
}

TEST_F(PlayerDiscTest, DriveItemsCarryTheClassOfTheirKind)
{
    // The audio CD is the one kind here whose item is a container; the others are plain items, the
    // missing path included.
    const struct {
        std::string path;
        const wchar_t* upnpClass;
    } cases[] = {
        {Root() + "/data", L"object.item.disk"},
        {Root() + "/vcd", L"object.item.vcd"},
        {cd_->cuePath, L"object.container.cd"},
        {Root() + "/missing", L"object.item.unknowndrive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LONG kind = -1;
        ComPtr<ISearchResultItem> item;
        ASSERT_EQ(player->GetDriveItem(Bstr(Utf8ToWide(c.path)).Get(), &kind, item.GetAddressOf()), S_OK);
        ASSERT_TRUE(item);
        EXPECT_EQ(TextOf(item.Get(), &ISearchResultItem::GetClass), c.upnpClass);
        EXPECT_EQ(TextOf(item.Get(), &ISearchResultItem::GetRes), Utf8ToWide(c.path));
        // Only that there is a title is checked, as its wording is not fixed here.
        EXPECT_FALSE(TextOf(item.Get(), &ISearchResultItem::GetTitle).empty());
    }
}

TEST_F(PlayerDiscTest, MediaArrivingAndLeavingAnotherDriveIsReportedOnly)
{
    const std::wstring drive = Utf8ToWide(Root() + "/data");
    ASSERT_EQ(player->OnDriveInserted(drive), S_OK);
    Bstr inserted;
    ASSERT_EQ(player->GetDriveInserted(&inserted), S_OK);
    EXPECT_EQ(std::wstring(inserted.view()), drive);
    EXPECT_EQ(listener->calls, 1);
    // The listener's count runs on, so 2 means one call for the arrival and one for the media
    // change.
    ASSERT_EQ(player->OnDriveMediaChanged(drive), S_OK);
    EXPECT_EQ(listener->calls, 2);
    // Only the arrival is an event: nothing played from the drive, so nothing was cleared.
    EXPECT_EQ(frame.events, (std::vector<std::wstring>{PlayerEvent::kDriveInserted}));
    // Starts as true so that the false expected below can only have been written by the call.
    VARIANT_BOOL querying = VARIANT_TRUE;
    ASSERT_EQ(player->IsQueryingItemMetaData(&querying), S_OK);
    EXPECT_EQ(querying, VARIANT_FALSE);
}

} // namespace
