/*
 * Checks two rule functions against tables with one row for each folder kind. The first test asks
 * ChooseLookupSwitches with the settings all on, all off and one at a time, so that the effect of
 * the kind can be told from that of the settings. The second asks FolderKindTakes about each
 * pairing of a folder kind with a media kind. Neither test needs a fixture or keeps any state.
 */
#include <gtest/gtest.h>

#include "LumaroMediaScan/ImportRules.h"
#include "common/MediaFileTypes.h"
#include "idl/MediaScanPathType.h"

namespace {

// One folder kind with the switches it allows; the values are 0 or 1 and are compared directly
// with the results.
struct SwitchCase {
    int scanType;
    // With every setting on.
    int amazon;
    int amg;
};

TEST(ImportRulesTest, LookupSwitchesFollowFolderKindAndSettings)
{
    const SwitchCase cases[] = {
        {msptNotDetermined, 0, 0}, {msptMixed, 1, 1},      {msptMusic, 1, 1},      {msptOtherAudio, 0, 0},
        {msptMovie, 1, 0},         {msptMusicVideo, 0, 0}, {msptOtherVideo, 0, 0}, {msptPicture, 0, 0},
    };
    for (const SwitchCase& row : cases) {
        SCOPED_TRACE(row.scanType);
        const LookupSwitches on = ChooseLookupSwitches(row.scanType, 1, 1, 1);
        EXPECT_EQ(on.amazon, row.amazon);
        EXPECT_EQ(on.amg, row.amg);
        // Follows its setting alone, even for a folder kind that allows no other lookup.
        EXPECT_EQ(on.audioscrobbler, 1);
        // The flag covers amazon and amg only: for msptPicture it is 0 although audioscrobbler is
        // 1.
        EXPECT_EQ(on.lookupFlag, row.amazon || row.amg ? 1 : 0);

        const LookupSwitches off = ChooseLookupSwitches(row.scanType, 0, 0, 0);
        EXPECT_EQ(off.amazon, 0);
        EXPECT_EQ(off.amg, 0);
        EXPECT_EQ(off.audioscrobbler, 0);
        EXPECT_EQ(off.lookupFlag, 0);

        // Either lookup alone keeps the flag where its folder kind allows it.
        EXPECT_EQ(ChooseLookupSwitches(row.scanType, 1, 0, 0).lookupFlag, row.amazon);
        // For msptMovie this gives 0, since that kind allows amazon but not amg.
        EXPECT_EQ(ChooseLookupSwitches(row.scanType, 0, 1, 0).lookupFlag, row.amg);
    }
}

TEST(ImportRulesTest, FolderKindTakesItsMediaKinds)
{
    // The columns of taken follow this order, so a kind added or moved here needs the same change
    // in every row.
    const DWORD kinds[] = {stypeAudio, stypeVideo, stypeCDImg, stypePlaylist, stypePicture, stypeOther};
    struct Row {
        int scanType;
        // Taken, in the order of kinds.
        bool taken[6];
    };
    // The two kinds without a fixed medium take everything; the audio and video kinds also take
    // disc images and playlists, and msptPicture takes pictures alone.
    const Row rows[] = {
        {msptMixed, {true, true, true, true, true, true}},
        {msptNotDetermined, {true, true, true, true, true, true}},
        {msptMusic, {true, false, true, true, false, false}},
        {msptOtherAudio, {true, false, true, true, false, false}},
        {msptMovie, {false, true, true, true, false, false}},
        {msptMusicVideo, {false, true, true, true, false, false}},
        {msptOtherVideo, {false, true, true, true, false, false}},
        {msptPicture, {false, false, false, false, true, false}},
    };
    for (const Row& row : rows) {
        for (size_t i = 0; i < std::size(kinds); ++i)
            EXPECT_EQ(FolderKindTakes(row.scanType, kinds[i]), row.taken[i]) << row.scanType << " " << kinds[i];
    }
}

} // namespace
