// The only suite that signals the machine-wide "LumaroFilterPrefsChange" event.
#include <gtest/gtest.h>

#include "LumaroMediaScan/ScanModule.h"
#include "LumaroMediaScan/ScanSession.h"
#include "common/playback/FilterPrefs.h"
#include "support/ChildProcess.h"
#include "support/ScannerLauncher.h"
#include "support/TemporaryFolder.h"

#include <fstream>
#include <string>

namespace {

using test_support::ScannerLauncher;

constexpr int kMaxSignals = 20;

TEST(FilterPrefsChangeTest, AnotherProcessChangesThePlayableAnswerAtTheNextPass)
{
    ScannerLauncher launcher(LUMARO_MEDIASCAN_PROGRAM);
    const std::string media = launcher.DataFolder() + "clip.mpg";
    test_support::WriteBytes(media, {0x00, 0x01});
    const std::wstring mediaPath(media.begin(), media.end());

    // Forked before this process opens the queue or the library. Each "go" makes it
    // signal once more, in case another scanner of this machine took a signal first.
    SignalPipe go;
    SignalPipe signalled;
    const pid_t writer = StartChild([&] {
        if (!go.Await())
            return ChildTimedOut;
        std::ofstream(launcher.DataFolder() + "FilterPrefs.xml")
            << "<prefs><filetype name=\"MPEG\" ext=\"mpg\"><checkbyte>0,1,,47</checkbyte></filetype></prefs>";
        FilterPrefs prefs;
        do {
            prefs.Reload(true);
            signalled.Signal();
        } while (go.Await(std::chrono::seconds(2)));
        return ChildOk;
    });

    ScanModule module;
    ScanSession session(module);
    launcher.NewSession();
    session.Start(launcher.Session());
    session.RegisterLibrary();
    EXPECT_EQ(session.RunPass(), ScanSession::PassResult::Idle);
    EXPECT_EQ(module.Hooks().IsPlayableFile(mediaPath.c_str()), TRUE);

    bool changed = false;
    for (int attempt = 0; attempt < kMaxSignals && !changed; ++attempt) {
        go.Signal();
        ASSERT_TRUE(signalled.Await());
        session.RunPass();
        changed = module.Hooks().IsPlayableFile(mediaPath.c_str()) == FALSE;
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(WaitChild(writer), ChildOk);
}

} // namespace
