// A page's note that the filter preference files changed reloads the engine's and the
// program-wide preferences and tells other processes through the machine-wide change
// event. The event is why this suite stands alone: it runs in a process of its own with
// a /dev/shm of its own, so no other process waiting on the event takes the signal.
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/player/PlayerTestHelpers.h"
#include "common/playback/FilterPrefs.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// A preference file whose file type (named after its extension, as the second file's
// types merge into the first's by name) wants files that start with 0x47.
void WriteTransportStreamRule(const std::string& path, const char* extension)
{
    std::ofstream(path) << "<prefs><filetype name=\"" << extension << "\" ext=\"" << extension
                        << "\"><checkbyte>0,1,,47</checkbyte></filetype></prefs>";
}

TEST(FilterPrefReloadTest, ANoteReloadsBothPreferencesAndSignalsTheChangeEvent)
{
    folder_test::IsolatedFolders folders;
    folder_test::TemporaryFolder program;
    folder_test::ScopedEnvironment install("LUMARO_INSTALL_DIR", program.Path());
    const std::string data = folders.DataFolder();
    // Two files that start with 0x00: neither matches the rules written below.
    const std::wstring film = Utf8ToWide(data + "film.mpg");
    const std::wstring clip = Utf8ToWide(data + "clip.m2v");
    test_support::WriteBytes(data + "film.mpg", {0x00, 0x01});
    test_support::WriteBytes(data + "clip.m2v", {0x00, 0x01});

    player_test::EventFrame frame;
    PlayerObject* started = nullptr;
    ASSERT_EQ(Player::Create(&frame, &started), S_OK);
    player_test::PlayerHandle player(started);
    ASSERT_EQ(Player::Start(started, osmOverlay, Utf8ToWide(data), Utf8ToWide(program.Path() + "FilterPrefs.xml"),
                            Utf8ToWide(data + "FilterPrefs.xml")),
              S_OK);
    FilterPrefs& engine = player->Engine().FilterPreferences();
    FilterPrefs& programWide = player->ProgramFilterPrefs();
    // The change event as another process of the machine opens it.
    FilterPrefs otherProcess;

    // Files written after the start change nothing until the note.
    WriteTransportStreamRule(program.Path() + "FilterPrefs.xml", "mpg");
    WriteTransportStreamRule(data + "FilterPrefs.xml", "m2v");
    for (const std::wstring& path : {film, clip}) {
        EXPECT_EQ(engine.FindFileType(path), 1);
        EXPECT_EQ(programWide.FindFileType(path), 1);
    }
    EXPECT_FALSE(otherProcess.RefreshIfChanged());

    EXPECT_EQ(player->NotifyFilterPrefChange(), S_OK);
    for (const std::wstring& path : {film, clip}) {
        EXPECT_EQ(engine.FindFileType(path), 0);
        EXPECT_EQ(programWide.FindFileType(path), 0);
    }
    EXPECT_TRUE(otherProcess.RefreshIfChanged());
    EXPECT_FALSE(otherProcess.RefreshIfChanged());

    Player::Stop(player.get());
}

} // namespace
