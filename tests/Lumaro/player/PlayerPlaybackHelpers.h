#pragma once
// The real player behind the application object on the fixture library: made on the UI
// thread of the test host with a frame window there that hands the graphs' notifications
// and the queue's posted starts to the player as the full-screen frame does, and a page
// script that sees the player and the application object as its named items. Sound goes
// to SDL's disk driver, whose file the level checks read.
#include "Lumaro/library/usage/UsageTestHelpers.h"
#include "PlayerTestHelpers.h"
#include "platform/script/ScriptTestHelpers.h"
#include "platform/window/WindowTestHelpers.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace player_test {

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fixture track's file replaced by an ffmpeg-made tone of that length.
    void MakeTone(const char* file, int seconds);
    // A 160x120 H.264/AAC film of that length added to the library under that title,
    // with its length; its id in filmId.
    void AddFilm(const wchar_t* title, int seconds);
    // The film as a result item of the in-process server.
    ComPtr<ISearchResultItem> Film();
    // A library item of that class whose resource is given; its id (-1 after a failure).
    std::int64_t AddItem(const wchar_t* className, const wchar_t* title, const std::wstring& resource,
                         const wchar_t* protocol);
    // A library object as a result item of the in-process server.
    ComPtr<ISearchResultItem> ItemOf(std::int64_t id);
    // An ffmpeg-made stereo MP3 tone of that length in the scratch folder; its path.
    std::string Tone(const char* name, int seconds);
    std::wstring MediaIdOf(const wchar_t* title) const;

    // Runs a function of the page script on the UI thread; its result.
    Variant CallScript(const wchar_t* function, std::vector<Variant> arguments = {});
    // The events the frame fired, read on the UI thread.
    std::vector<std::wstring> Events();
    void ForgetEvents();
    // Delivers the UI thread's messages until the event fired.
    bool RunUntilEvent(const wchar_t* name, int count = 1);
    // Delivers the UI thread's messages until no start is under way.
    bool RunUntilNotStarting();

    // The disk driver's output file and its size.
    std::string audioFile;
    std::uintmax_t AudioBytes() const;
    // The root mean square of the float samples in [from, from + bytes) of the file,
    // without the gaps of silence the output filled in.
    double Rms(std::uintmax_t from, std::uintmax_t bytes) const;
    // The level of half a second of output that starts half a second after now, once
    // written.
    double LevelAfterChange();

    folder_test::IsolatedFolders folders;
    test_support::TemporaryFolder scratch{"lumaro-player-playback"};
    std::unique_ptr<playlist_test::LibraryHost> host;
    std::wstring udn;
    EventFrame frame;
    PlayerHandle player;
    std::unique_ptr<TestWindow> frameWindow;
    std::unique_ptr<ScriptFixture> script;
    std::int64_t filmId = -1;
};

}
