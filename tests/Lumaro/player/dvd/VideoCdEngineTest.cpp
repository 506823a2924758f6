// A video CD through the playback engine: the start fires "player.enterpbc" before
// "player.startplayvideo" and plays the first list's track; the end of each track steps
// the lists, the disc timer's poll moves on, and the last list stops the engine; the
// video CD commands move through the lists, and the disc's drive going stops it.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/player/dvd/VcdDiscHelpers.h"
#include "Lumaro/player/engine/EngineTestFrame.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "Lumaro/shell/RecordingParts.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class VideoCdEngineTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }

    void SetUp() override
    {
        ASSERT_NE(window_.Get(), nullptr);
        engine_.Attach(&frame_, window_.Get());
    }

    void TearDown() override { engine_.StopThreads(); }

    std::string Root() const { return fixtures_.File("disc"); }

    // A VCD of two one-second tracks made by ffmpeg, with two entries and the PSD of the
    // descriptors.
    bool MakeDisc(const std::vector<vcd_test::Descriptor>& lists)
    {
        std::filesystem::create_directories(Root() + "/MPEGAV");
        for (const char* track : {"AVSEQ01.MPG", "AVSEQ02.MPG"}) {
            if (!test_support::RunFfmpeg("-f lavfi -i testsrc=size=352x288:rate=25:duration=1 -f lavfi -i "
                                         "sine=duration=1 -target pal-vcd -f vcd '"
                                         + Root() + "/MPEGAV/" + track + "'"))
                return false;
        }
        vcd_test::Disc disc;
        disc.psd = vcd_test::BuildPsd(lists);
        disc.info = vcd_test::InfoFile(static_cast<std::uint32_t>(disc.psd.size()));
        disc.entries = vcd_test::EntriesFile({{2, 0, 4, 0}, {3, 0, 8, 0}});
        vcd_test::WriteDisc(Root(), disc);
        return true;
    }

    HRESULT PlayDisc()
    {
        PlayRequest request;
        request.type = prtVideoCd;
        request.path = Utf8ToWide(Root());
        return engine_.StartPlay(&request, &frame_);
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-video-cd-engine"};
    engine_test::FrameRecord record_{fixtures_.File("record.txt")};
    engine_test::StubEnginePlayer player_;
    shell_test::RecordingFrame frame_{nullptr};
    PlaybackEngine engine_{&player_};
    // The end of a track steps the lists as the player does, and its disc timer polls once.
    engine_test::NoticeWindow window_{engine_, &frame_, [this] { engine_.SendCommand(ecPollDiscTimers); }};
};

TEST_F(VideoCdEngineTest, ADiscEntersPlaybackControlAndPlaysItsListsToTheEnd)
{
    // Two play lists of one track each, the first going on to the second at once.
    std::vector<vcd_test::Descriptor> lists(2);
    lists[0].items = {2};
    lists[0].next = 1;
    lists[1].items = {3};
    lists[1].previous = 0;
    ASSERT_TRUE(MakeDisc(lists));

    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    ASSERT_EQ(PlayDisc(), S_OK);
    EXPECT_EQ(engine_.MediaKind(), emkVideoCd);
    EXPECT_FALSE(engine_.IsStopped());
    EXPECT_TRUE(engine_.HasVideo());
    // The first list's track starts as a continuation of the disc.
    EXPECT_EQ(record_.Events(),
              (std::vector<std::string>{"player.preplay", "player.enterpbc", "player.startplayvideo", "player.nonum",
                                        "player.stop", "player.nonum", "player.preplay", "player.startplayvideo"}));

    record_.Forget();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    // Each track's end, then the second list's start and the stop at the end of the chain.
    EXPECT_EQ(record_.Events(),
              (std::vector<std::string>{"player.stop", "player.nonum", "player.stop", "player.nonum", "player.preplay",
                                        "player.startplayvideo", "player.stop", "player.nonum", "player.stop",
                                        "player.fullstop"}));
    EXPECT_TRUE(engine_.IsStopped());
}

TEST_F(VideoCdEngineTest, TheVideoCdCommandsMoveThroughTheLists)
{
    // A menu of two play lists; the lists link to each other and return to the menu.
    std::vector<vcd_test::Descriptor> lists(3);
    lists[0].type = vcd_test::kSelectionList;
    lists[0].items = {2};
    lists[0].selected = {1, 2};
    lists[0].defaultList = 2;
    lists[0].wait = 255;
    lists[1].items = {3};
    lists[1].next = 2;
    lists[1].back = 0;
    lists[2].items = {2};
    lists[2].previous = 1;
    lists[2].back = 0;
    ASSERT_TRUE(MakeDisc(lists));
    ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    ASSERT_EQ(PlayDisc(), S_OK);

    const std::vector<std::string> moved = {"player.nonum", "player.stop", "player.nonum", "player.preplay",
                                            "player.startplayvideo"};
    const struct {
        EngineCommand command;
        LONG_PTR number;
        bool moves;
    } steps[] = {
        {ecNext, 0, false},       {ecVcdNumberEnter, 3, false}, {ecVcdNumberEnter, 1, true},
        {ecVcdDefault, 0, false}, {ecVcdNumberEnter, 2, false}, {ecVcdReturn, 0, true},
        {ecVcdDefault, 0, true},  {ecPrevious, 0, true},        {ecNext, 0, true},
        {ecNext, 0, false},       {ecVcdReturn, 0, true},       {ecVcdNumberEnter, 2, true},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        record_.Forget();
        engine_.SendCommand(steps[i].command, steps[i].number);
        EXPECT_EQ(record_.Events(), steps[i].moves ? moved : std::vector<std::string>{});
    }

    // A change of another drive leaves the disc playing; its own drive stops it.
    const std::wstring elsewhere = L"/media/elsewhere";
    const std::wstring root = Utf8ToWide(Root());
    engine_.SendCommand(ecDriveMediaChanged, 0, reinterpret_cast<LONG_PTR>(elsewhere.c_str()));
    EXPECT_FALSE(engine_.IsStopped());
    record_.Forget();
    engine_.SendCommand(ecDriveMediaChanged, 0, reinterpret_cast<LONG_PTR>(root.c_str()));
    EXPECT_TRUE(engine_.IsStopped());
    EXPECT_EQ(record_.Events(), (std::vector<std::string>{"player.nonum", "player.stop", "player.fullstop"}));
    record_.Forget();
    engine_.SendCommand(ecNext);
    EXPECT_TRUE(record_.Events().empty());
}

} // namespace
