// The video CD navigator on discs the tests write: the PSD's lists (rings, malformed
// files), the fallback chain of entries, what each item plays, the playing time and wait
// timers on a manual clock, and the user's selections.
#include "Lumaro/player/dvd/VcdPlaybackControl.h"
#include "Lumaro/player/dvd/VcdDiscHelpers.h"
#include "platform/kernel/Clock.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vcd_test::Descriptor;
using vcd_test::kEndList;
using vcd_test::kPlayList;
using vcd_test::kSelectionList;

// Runs a navigator against a disc folder, a recording host and a clock that moves by hand. A test
// describes a disc with DiscWith, changes what it needs, writes and loads it with Load, then
// drives the navigator and compares the host's recorded calls. Time passes through Pass, so waits
// of minutes cost nothing. Load can be called again in the same test with the same navigator;
// tests that vary file or folder names empty the disc folder first.
class VcdPlaybackControlTest : public testing::Test {
protected:
    // The clock is global while the fixture is not: TearDown takes the pointer back before clock_
    // is destroyed.
    void SetUp() override { SetCurrentClock(&clock_); }
    void TearDown() override { SetCurrentClock(nullptr); }

    // A VCD with two tracks and two segments, its entries one per track, and the PSD
    // of the descriptors (none when empty).
    vcd_test::Disc DiscWith(const std::vector<Descriptor>& descriptors)
    {
        vcd_test::Disc disc;
        disc.psd = descriptors.empty() ? std::vector<std::uint8_t>{} : vcd_test::BuildPsd(descriptors);
        // The info file states the PSD's true size by default. Tests that replace disc.psd must
        // write a matching info file, or a wrong one on purpose.
        disc.info = vcd_test::InfoFile(static_cast<std::uint32_t>(disc.psd.size()));
        // Gives item 100 track 2 and item 101 track 3; neither starts later than its track does.
        disc.entries = vcd_test::EntriesFile({{2, 0, 4, 0}, {3, 1, 0, 0}});
        disc.tracks = {"AVSEQ01.DAT", "AVSEQ02.DAT"};
        disc.segments = {"ITEM0001.MPG", "ITEM0002.MPG"};
        return disc;
    }

    bool Load(const vcd_test::Disc& disc)
    {
        vcd_test::WriteDisc(folder_.Path(), disc);
        // The root is passed with a trailing slash; the drive comparison in the last test relies
        // on that form matching a root without one.
        return navigator_.Load(Utf8ToWide(folder_.Path() + "/"));
    }

    std::vector<std::string> Plays() { return host_.TakePlays(); }

    // Moves the clock and lets the navigator look at its timers.
    void Pass(unsigned long long milliseconds)
    {
        // The timers are polled: advancing the clock does nothing until Tick compares it with the
        // running deadline, so the order of these two calls matters.
        clock_.Advance(milliseconds);
        navigator_.Tick();
    }

    test_support::TemporaryFolder folder_{"lumaro-vcd"};
    ManualClock clock_;
    vcd_test::RecordingHost host_;
    // Declared last because it holds a pointer to host_: members are destroyed in reverse order,
    // so the navigator goes before its host.
    VcdPlaybackControl navigator_{&host_};
};

TEST_F(VcdPlaybackControlTest, ARingOfListsIsParsedOnceWithItsLinksResolved)
{
    // Three play lists linked round in both directions, each returning to the first.
    std::vector<Descriptor> ring(3);
    for (int i = 0; i < 3; ++i) {
        // Adding 2 instead of subtracting 1 keeps the remainder from going negative: list 0 gets
        // previous 2 and next 1.
        ring[static_cast<std::size_t>(i)].previous = (i + 2) % 3;
        ring[static_cast<std::size_t>(i)].next = (i + 1) % 3;
        ring[static_cast<std::size_t>(i)].back = 0;
        ring[static_cast<std::size_t>(i)].items = {static_cast<std::uint16_t>(2 + i % 2)};
    }
    ASSERT_TRUE(Load(DiscWith(ring)));
    const std::vector<VcdList>& lists = navigator_.Lists();
    // The links lead back to lists already read. Since a descriptor is kept once per offset, the
    // walk ends at three.
    ASSERT_EQ(lists.size(), 3u);
    // Visited in link order: the first list, then its previous one (the third).
    EXPECT_EQ(lists[0].psdOffset, 0);
    EXPECT_EQ(lists[1].psdOffset, vcd_test::PsdOffset(ring, 2));
    EXPECT_EQ(lists[2].psdOffset, vcd_test::PsdOffset(ring, 1));
    // Links are indexes into Lists(), not descriptor numbers: descriptor 1 was stored third, so
    // the first list's next is 2.
    EXPECT_EQ(lists[0].next, 2);
    EXPECT_EQ(lists[0].previous, 1);
    EXPECT_EQ(lists[2].next, 1);
    EXPECT_EQ(lists[1].next, 0);
    for (const VcdList& list : lists)
        EXPECT_EQ(list.back, 0);

    ASSERT_TRUE(navigator_.Start());
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath AVSEQ01.DAT 0"});
    // The items are 2, 3, 2 round the ring, so the two equal lines at the end are different lists:
    // the third descriptor, then the first again.
    const std::vector<std::string> walk = {"PlayPath AVSEQ02.DAT 0", "PlayPath AVSEQ01.DAT 0",
                                           "PlayPath AVSEQ01.DAT 0"};
    for (const std::string& expected : walk) {
        navigator_.SelectNext();
        EXPECT_EQ(Plays(), std::vector<std::string>{expected});
    }
    EXPECT_EQ(navigator_.CurrentList(), 0);
}

TEST_F(VcdPlaybackControlTest, APlayListPlaysItsItemsByPlayingTimeThenWaitsAndMovesOn)
{
    // List 0 plays two tracks for 75 / 15 = 5 s each and then waits 3 s. List 1 has a next link as
    // well, but its wait byte 255 never runs out.
    std::vector<Descriptor> lists(3);
    lists[0].items = {2, 3};
    lists[0].playingTime = 75;
    lists[0].wait = 3;
    lists[0].next = 1;
    lists[1].items = {1000};
    lists[1].wait = 255;
    lists[1].next = 2;
    lists[2].type = kEndList;
    ASSERT_TRUE(Load(DiscWith(lists)));
    ASSERT_EQ(navigator_.Lists().size(), 2u);

    ASSERT_TRUE(navigator_.Start());
    // Start stops whatever was playing first, which gives "NoNumber" and "Stopped", the same pair
    // as Stop; the second "NoNumber" comes before the new item.
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"NoNumber", "Stopped", "NoNumber", "PlayPath AVSEQ01.DAT 0"}));
    host_.calls.clear();
    // One millisecond short of the 5 s, then the last one, so both sides of the limit are checked.
    Pass(4999);
    EXPECT_TRUE(Plays().empty());
    Pass(1);
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath AVSEQ02.DAT 0"});
    // The last item's playing time ends the list, whose wait of 3 s then runs.
    Pass(5000);
    EXPECT_TRUE(Plays().empty());
    // The wait counts from the end of the last item: 2999 ms are still silent and the next one
    // opens the segment's list.
    Pass(2999);
    EXPECT_TRUE(Plays().empty());
    Pass(1);
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath ITEM0001.MPG 0"});
    // The segment's list waits for ever once its item ended.
    navigator_.ItemEnded();
    Pass(100000000);
    // Checks all calls, not just plays, so a stop or restart during the endless wait would show up
    // too.
    EXPECT_TRUE(host_.calls.empty());
    EXPECT_EQ(navigator_.CurrentList(), 1);
}

// Neither list has a next or time-out link, so once the wait is over there is nowhere to go and
// the list's type decides what the host is asked.
TEST_F(VcdPlaybackControlTest, TheEndOfAChainStopsAPlayListAndRestartsASelection)
{
    const struct {
        std::uint8_t type;
        std::string call;
    } cases[] = {{kPlayList, "StopAll"}, {kSelectionList, "RestartItem"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        std::vector<Descriptor> lists(1);
        lists[0].type = c.type;
        lists[0].items = {2};
        // Byte 61 stands for 70 s, hence the steps of 69999 ms and 1 ms below.
        lists[0].wait = 61;
        ASSERT_TRUE(Load(DiscWith(lists)));
        ASSERT_TRUE(navigator_.Start());
        navigator_.ItemEnded();
        // Drops the calls that Start made, so what is left comes from the timer.
        host_.calls.clear();
        Pass(69999);
        EXPECT_TRUE(host_.calls.empty());
        Pass(1);
        EXPECT_EQ(host_.calls, std::vector<std::string>{c.call});
        host_.calls.clear();
    }
}

TEST_F(VcdPlaybackControlTest, ItemNumbersPlayTheirFiles)
{
    const struct {
        std::uint16_t item;
        std::vector<std::string> plays;
    } cases[] = {
        {2, {"PlayPath AVSEQ01.DAT 0"}},
        {3, {"PlayPath AVSEQ02.DAT 0"}},
        {4, {}},
        // Entry 1 begins track 3 at 1:00:00, its track's start.
        {101, {"PlayPath AVSEQ02.DAT 0"}},
        {102, {}},
        {1000, {"PlayPath ITEM0001.MPG 0"}},
        {1001, {"PlayPath ITEM0002.MPG 0"}},
        {1002, {}},
        {700, {}},
    };
    // Items without a file or an entry play nothing, and as the list has no other item, Start
    // reports failure. 4 would need a third track file, 102 a third entry and 1002 a third
    // segment; 700 is in the range without meaning.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        std::vector<Descriptor> lists(1);
        lists[0].items = {c.item};
        ASSERT_TRUE(Load(DiscWith(lists)));
        EXPECT_EQ(navigator_.Start(), !c.plays.empty());
        EXPECT_EQ(Plays(), c.plays);
    }
}

TEST_F(VcdPlaybackControlTest, AnEntryItemStartsWhereItsEntryIsInItsTrack)
{
    // Track 2 has entries at 0:04:00 and 0:06:00; the scan table puts 0:06:00 at 1.5 s.
    std::vector<Descriptor> lists(1);
    lists[0].items = {101};
    vcd_test::Disc disc = DiscWith(lists);
    disc.entries = vcd_test::EntriesFile({{2, 0, 4, 0}, {2, 0, 6, 0}});
    // The points are half a second apart, and 0:06:00 is the fourth, so 3 * 5000000 = 15000000.
    // Counted by rate, the 150 sectors would give 19531337, so the result shows that the table is
    // preferred.
    disc.search = vcd_test::SearchFile({{0, 4, 0}, {0, 4, 50}, {0, 5, 25}, {0, 6, 0}});
    ASSERT_TRUE(Load(disc));
    ASSERT_TRUE(navigator_.Start());
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath AVSEQ01.DAT 15000000"});
    // An explicit start wins.
    navigator_.PlayItem(0, 123);
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath AVSEQ01.DAT 123"});
}

TEST_F(VcdPlaybackControlTest, ADiscWithoutPsdWalksItsEntriesWithNextAndPrevious)
{
    // No descriptors means no PSD file, and the lists are then built from the entries, one for
    // each, linked in their order.
    vcd_test::Disc disc = DiscWith({});
    disc.entries = vcd_test::EntriesFile({{2, 0, 4, 0}, {3, 1, 0, 0}, {4, 2, 0, 0}});
    disc.tracks.push_back("AVSEQ03.DAT");
    ASSERT_TRUE(Load(disc));
    ASSERT_EQ(navigator_.Lists().size(), 3u);
    ASSERT_TRUE(navigator_.Start());
    // n: next, p: previous, r: return, d: default.
    const struct {
        char move;
        std::vector<std::string> plays;
    } steps[] = {
        {'p', {}}, {'n', {"PlayPath AVSEQ02.DAT 0"}}, {'n', {"PlayPath AVSEQ03.DAT 0"}},
        {'n', {}}, {'p', {"PlayPath AVSEQ02.DAT 0"}}, {'r', {}},
        {'d', {}},
    };
    // Takes the play from Start, so the first step sees its own calls alone.
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath AVSEQ01.DAT 0"});
    // The moves depend on one another. Next on the last entry plays nothing and stays there, which
    // the following previous shows by playing track 3's file, the second one. Return and default
    // have no target on these lists and leave the position alone.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.move);
        if (step.move == 'n')
            navigator_.SelectNext();
        else if (step.move == 'p')
            navigator_.SelectPrevious();
        else if (step.move == 'r')
            navigator_.SelectReturn();
        else
            navigator_.SelectDefault();
        EXPECT_EQ(Plays(), step.plays);
    }
    // Without waits, the end of an entry goes on to the next.
    navigator_.ItemEnded();
    // No time has to pass, but the tick is needed: ItemEnded starts the wait, here of 0 s, and
    // Tick is what moves on.
    Pass(0);
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath AVSEQ03.DAT 0"});
}

TEST_F(VcdPlaybackControlTest, NumberKeysChooseASelectionsTargets)
{
    std::vector<Descriptor> lists(4);
    lists[0].type = kSelectionList;
    lists[0].items = {1000};
    // Key n takes the nth target: key 1 the list with track 2, key 2 the one with track 3, and key
    // 3 the end list. The default is list 2 and the time-out list 1, so the file played tells
    // which link was followed.
    lists[0].selected = {1, 2, 3};
    lists[0].defaultList = 2;
    lists[0].timeout = 1;
    lists[0].wait = 10;
    lists[1].items = {2};
    lists[1].back = 0;
    lists[2].items = {3};
    lists[2].back = 0;
    lists[3].type = kEndList;
    ASSERT_TRUE(Load(DiscWith(lists)));
    ASSERT_TRUE(navigator_.Start());
    EXPECT_TRUE(navigator_.IsSelectionList());
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath ITEM0001.MPG 0"});

    // Key 2 comes last because it leaves the menu. Before it, 0, -1 and 4 are outside the three
    // targets, and 3 leads to the end list, which has nothing to play.
    const struct {
        int number;
        std::vector<std::string> plays;
    } keys[] = {{0, {}}, {3, {}}, {4, {}}, {-1, {}}, {2, {"PlayPath AVSEQ02.DAT 0"}}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.number);
        navigator_.SelectByNumber(key.number);
        EXPECT_EQ(Plays(), key.plays);
    }
    // A play list takes no numbers and has no default.
    EXPECT_FALSE(navigator_.IsSelectionList());
    navigator_.SelectByNumber(1);
    navigator_.SelectDefault();
    EXPECT_TRUE(Plays().empty());
    navigator_.SelectReturn();
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath ITEM0001.MPG 0"});
    navigator_.SelectDefault();
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath AVSEQ02.DAT 0"});
    // Neither call is checked on its own, so the next check sees two lines: the menu's segment,
    // then key 1's track.
    navigator_.SelectReturn();
    navigator_.SelectByNumber(1);
    EXPECT_EQ(Plays(), (std::vector<std::string>{"PlayPath ITEM0001.MPG 0", "PlayPath AVSEQ01.DAT 0"}));

    // The selection's time-out target plays once its wait ran out after its item.
    navigator_.SelectReturn();
    // The wait of 10 s begins with the end of the menu's item, not with the return to the menu.
    navigator_.ItemEnded();
    host_.calls.clear();
    Pass(9999);
    EXPECT_TRUE(Plays().empty());
    Pass(1);
    EXPECT_EQ(Plays(), std::vector<std::string>{"PlayPath AVSEQ01.DAT 0"});

    navigator_.Stop();
    // The previous check emptied the record, so these two calls are Stop's own.
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"NoNumber", "Stopped"}));
}

TEST_F(VcdPlaybackControlTest, MalformedPsdFilesLoadWithFewerLists)
{
    std::vector<Descriptor> chain(3);
    chain[0].items = {2};
    chain[0].next = 1;
    chain[1].items = {3};
    chain[1].next = 2;
    chain[2].type = kSelectionList;
    chain[2].items = {2};
    chain[2].selected = {0, 1};
    // One sound PSD serves as the base, and the cases cut it short or overwrite single bytes.
    // Lists hang in a chain, so a list that can't be read also hides those reached through it.
    const std::vector<std::uint8_t> psd = vcd_test::BuildPsd(chain);
    // PSD offsets count units of 8 bytes; times 8 they index the byte vector.
    const std::size_t second = vcd_test::PsdOffset(chain, 1) * 8u;
    const std::size_t third = vcd_test::PsdOffset(chain, 2) * 8u;

    const struct {
        const char* name;
        std::vector<std::uint8_t> psd;
        std::uint32_t claimed;
        std::size_t lists;
    } cases[] = {
        {"whole", psd, static_cast<std::uint32_t>(psd.size()), 3},
        // The info file claims more than the file has, which ends inside the third list.
        {"claims more", std::vector<std::uint8_t>(psd.begin(), psd.begin() + static_cast<long>(third) + 10), 0x7FFFFFFF,
         2},
        // The info file claims less than the file has: the rest is not read.
        {"claims less", psd, static_cast<std::uint32_t>(third), 2},
        {"ends in the first", std::vector<std::uint8_t>(psd.begin(), psd.begin() + 13), 13, 0},
        {"links outside",
         [&] {
             std::vector<std::uint8_t> bytes = psd;
             // Overwrites the first list's next link: 0x7FF0 * 8 = 262016 bytes is far behind the
             // end, so the first list remains alone.
             bytes[6] = 0x7F;
             bytes[7] = 0xF0;
             return bytes;
         }(),
         static_cast<std::uint32_t>(psd.size()), 1},
        {"item count past the end",
         [&] {
             std::vector<std::uint8_t> bytes = psd;
             // 200 item numbers of two bytes need 400 bytes, more than are left. The second list
             // is refused, and the third, linked from it, is not reached.
             bytes[second + 1] = 200;
             return bytes;
         }(),
         static_cast<std::uint32_t>(psd.size()), 1},
        {"selection count past the end",
         [&] {
             std::vector<std::uint8_t> bytes = psd;
             // The count of selections now runs past the end and costs the third list, while the
             // two before it stay.
             bytes[third + 2] = 255;
             return bytes;
         }(),
         static_cast<std::uint32_t>(psd.size()), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vcd_test::Disc disc = DiscWith({});
        disc.psd = c.psd;
        disc.info = vcd_test::InfoFile(c.claimed);
        // Without entries a disc whose PSD gives no lists has none at all.
        disc.entries.clear();
        // Starts each case with an empty description folder, so no file of the previous case is
        // read in place of one left out here.
        std::filesystem::remove_all(folder_.Path() + "/VCD");
        EXPECT_EQ(Load(disc), c.lists > 0);
        EXPECT_EQ(navigator_.Lists().size(), c.lists);
        if (c.lists > 0) {
            EXPECT_TRUE(navigator_.Start());
        }
    }
}

TEST_F(VcdPlaybackControlTest, AChainOfThousandsOfListsParsesWithoutRecursion)
{
    // Each list is reached through the one before it, so a parser that called itself per link
    // would nest 30000 deep. At 16 bytes for a list without items, the last offset is 29999 * 2 =
    // 59998, which still fits the 16-bit links.
    constexpr int kLists = 30000;
    std::vector<Descriptor> chain(kLists);
    for (int i = 0; i < kLists; ++i) {
        chain[static_cast<std::size_t>(i)].next = i + 1 < kLists ? i + 1 : -1;
        chain[static_cast<std::size_t>(i)].previous = i - 1;
    }
    ASSERT_TRUE(Load(DiscWith(chain)));
    ASSERT_EQ(navigator_.Lists().size(), static_cast<std::size_t>(kLists));
    // The lists were met in chain order, so indexes and descriptor numbers agree here.
    EXPECT_EQ(navigator_.Lists().back().previous, kLists - 2);
}

TEST_F(VcdPlaybackControlTest, TheKindFollowsTheInfoFileInAnyCase)
{
    std::vector<Descriptor> lists(1);
    lists[0].items = {2};
    const struct {
        const char* folder;
        const char* info;
        const char* psd;
        const char* tracks;
        bool loads;
    } cases[] = {
        {"vcd", "info.vcd", "psd.vcd", "mpegav", true},   {"SVCD", "INFO.SVD", "PSD.SVD", "MPEG2", true},
        {"svcd", "info.vcd", "psd.vcd", "mpeg2", true},   {"HQVCD", "INFO.VCD", "PSD.SVD", "MPEG2", true},
        {"SVCD", "INFO.SVD", "PSD.SVD", "MPEGAV", false}, {"DVD", "INFO.VCD", "PSD.VCD", "MPEGAV", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.info);
        // Removes the whole disc, since a track folder left from one case could let a later case
        // start that should not.
        std::filesystem::remove_all(folder_.Path());
        std::filesystem::create_directories(folder_.Path());
        vcd_test::Disc disc = DiscWith(lists);
        disc.kindFolder = c.folder;
        disc.infoName = c.info;
        disc.psdName = c.psd;
        disc.trackFolder = c.tracks;
        // Without an entries file the lists can come from the PSD alone, so a PSD that isn't found
        // can't be covered by the fallback.
        disc.entries.clear();
        const bool loaded = Load(disc);
        // Start is reached after a successful Load, so a case counts as refused whether its
        // description or its track is what can't be found.
        EXPECT_EQ(loaded && navigator_.Start(), c.loads);
        EXPECT_EQ(Plays().size(), c.loads ? 1u : 0u);
    }
}

TEST_F(VcdPlaybackControlTest, ShortDescriptionFilesLoadNoLists)
{
    std::vector<Descriptor> lists(1);
    lists[0].items = {2};
    const struct {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*shorten)(vcd_test::Disc&);
    } cases[] = {
        {"info", [](vcd_test::Disc& disc) { disc.info.resize(2047); }},
        {"search header", [](vcd_test::Disc& disc) { disc.search.assign(12, 0); }},
        {"entries", [](vcd_test::Disc& disc) { disc.entries.resize(2047); }},
    };
    // A file that is there but too short fails the load, unlike a missing search file, which the
    // other tests do without. Info and entries are one byte short of their 2048, and 12 bytes end
    // inside the search header.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vcd_test::Disc disc = DiscWith(lists);
        c.shorten(disc);
        std::filesystem::remove_all(folder_.Path());
        EXPECT_FALSE(Load(disc));
        EXPECT_TRUE(navigator_.Lists().empty());
    }
    // Scan points beyond the file's end are not read.
    vcd_test::Disc disc = DiscWith(lists);
    disc.search = vcd_test::SearchFile({{0, 4, 0}});
    // Byte 11 is the low byte of the point count: 200 claimed, one held. The load succeeds with
    // what the file has.
    disc.search[11] = 200;
    std::filesystem::remove_all(folder_.Path());
    EXPECT_TRUE(Load(disc));
}

TEST_F(VcdPlaybackControlTest, TheDiscIsOnTheDriveItWasLoadedFrom)
{
    std::vector<Descriptor> lists(1);
    lists[0].items = {2};
    ASSERT_TRUE(Load(DiscWith(lists)));
    // The disc was loaded with a trailing slash, and both spellings must match. One more
    // character, or just the root's first one, must not, so comparing a common beginning would not
    // do.
    const std::wstring root = Utf8ToWide(folder_.Path());
    EXPECT_TRUE(navigator_.IsOnDrive(root));
    EXPECT_TRUE(navigator_.IsOnDrive(root + L"/"));
    EXPECT_FALSE(navigator_.IsOnDrive(root + L"x"));
    EXPECT_FALSE(navigator_.IsOnDrive(root.substr(0, 1)));
    EXPECT_FALSE(navigator_.IsOnDrive(L"/dev/sr0"));
}

} // namespace
