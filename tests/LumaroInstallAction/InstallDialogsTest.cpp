// The DirectX step of "/Install" with a user at a terminal: the web set-up offer
// when no EGL display opens, and the driver page offer when the capabilities fall
// short. A recording stand-in for "xdg-open" comes first on the PATH, so nothing
// is opened and nothing leaves the machine.
#include "LumaroInstallAction/InstallActionTestHelpers.h"
#include "platform/shell/ResourceLibrary.h"
#include "platform/text/Utf.h"
#include "support/TerminalProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace install_test;

class InstallDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(bin_);
        // The script appends its arguments, so a page opened twice would leave two lines and fail
        // the exact comparison.
        MakeExecutable(bin_ + "/xdg-open", "#!/bin/sh\necho \"$@\" >> '" + opened_ + "'\n");
        // It lies in the install folder, which is passed to "/Install". The sleep keeps the
        // process alive for 0.3 seconds, so that there is something for the wait dialog to wait
        // for.
        MakeExecutable(folders_.Install() + "dxwebsetup", "#!/bin/sh\necho ran >> '" + setupRan_ + "'\nsleep 0.3\n");
    }

    // Starts the program without waiting for it. In these tests level "5" brings up dialogs and
    // "2" none.
    std::unique_ptr<TerminalProgram> Install(const char* level, std::vector<std::string> environment)
    {
        environment.push_back("PATH=" + bin_ + ":" + std::getenv("PATH"));
        // Takes effect only in builds with LeakSanitizer. The slow unwinder gives full stacks,
        // which the suppressions need in order to match frames inside libraries.
        environment.push_back(std::string("LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=") + LUMARO_MESA_LEAKS);
        return StartOnTerminal({"/Install", level, folders_.Install()}, environment);
    }

    // Must stay ahead of the three paths below: members are initialised in order of declaration,
    // and the paths are built from Base().
    InstallFolders folders_;
    const std::string bin_ = folders_.Base() + "/bin";
    const std::string opened_ = folders_.Base() + "/opened.txt";
    const std::string setupRan_ = folders_.Base() + "/setup-ran.txt";
};

const std::vector<std::string> NoDisplay = {"EGL_PLATFORM=nowhere"};

// Follows the accepted offer: dialog 130, answer 1, wait dialog 131, then 132, which is answered
// too before the program ends with 0.
TEST_F(InstallDialogsTest, TheWebSetUpIsOfferedOnceWhenDirectXIsMissing)
{
    auto program = Install("5", NoDisplay);
    ASSERT_TRUE(program->WaitForOutput(DialogMessage(130))) << program->Output();
    // Marks the end of the output so far. Later searches start here, so the first offer cannot be
    // taken for a second one.
    size_t seen = program->Output().size();
    program->Type("1");
    ASSERT_TRUE(program->WaitForOutput(DialogMessage(131), seen)) << program->Output();
    // The wait dialog closes by itself when the set-up ends; the probe still fails.
    ASSERT_TRUE(program->WaitForOutput(DialogMessage(132), seen)) << program->Output();
    program->Type("1");
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_EQ(ReadText(setupRan_), "ran\n");
    EXPECT_EQ(program->Output().find(DialogMessage(130), seen), std::string::npos);
}

// Answer 2 to the offer leads to dialog 133, and only after that is answered does the program end,
// without a trace of the set-up script.
TEST_F(InstallDialogsTest, DecliningTheWebSetUpIsConfirmed)
{
    auto program = Install("5", NoDisplay);
    ASSERT_TRUE(program->WaitForOutput(DialogMessage(130))) << program->Output();
    program->Type("2");
    ASSERT_TRUE(program->WaitForOutput(DialogMessage(133))) << program->Output();
    program->Type("1");
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_FALSE(fs::exists(setupRan_));
}

TEST_F(InstallDialogsTest, AShortDriverSendsTheUserToItsVendorsPage)
{
    const std::string driverPage = WideToUtf8(Resources().LoadString(10016));
    // In the second row the renderer is just "GeForce", so "nvidia" has to come from the vendor
    // text. The last row leaves the adapter's names alone and expects dialog 136 and no page.
    const struct {
        std::vector<std::string> adapter;
        int dialog;
        std::string opened;
    } cases[] = {
        {{"force_gl_vendor=NVIDIA Corporation", "force_gl_renderer=NVIDIA GeForce FX 5200"}, 135, "nvidia"},
        {{"force_gl_vendor=NVIDIA Corporation", "force_gl_renderer=GeForce"}, 135, "nvidia"},
        {{"force_gl_vendor=ATI Technologies Inc.", "force_gl_renderer=ATI Radeon"}, 135, "ati"},
        {{}, 136, ""},
    };
    for (const auto& c : cases) {
        // The script appends, so a line from the round before would otherwise spoil this one.
        fs::remove(opened_);
        std::vector<std::string> environment = c.adapter;
        // Without OpenGL ES 3 the driver cannot show what it offers.
        environment.push_back("MESA_GLES_VERSION_OVERRIDE=2.0");
        auto program = Install("5", environment);
        ASSERT_TRUE(program->WaitForOutput(DialogMessage(c.dialog))) << program->Output();
        program->Type("1");
        EXPECT_EQ(program->Wait(), 0);
        if (c.opened.empty()) {
            EXPECT_FALSE(fs::exists(opened_));
        } else {
            // The opener is not waited for.
            for (int look = 0; look < 500 && ReadText(opened_).empty(); ++look)
                usleep(10000);
            // The loop above gives up after 500 looks of 10 ms, about 5 seconds; the comparison
            // then fails on an empty text. The line end comes from the script's echo.
            EXPECT_EQ(ReadText(opened_), driverPage + c.opened + "\n");
        }
    }
}

TEST_F(InstallDialogsTest, WithoutAUserOrFromAfarNothingIsAsked)
{
    const std::vector<std::string> cases[] = {
        {"EGL_PLATFORM=nowhere"},
        {"MESA_GLES_VERSION_OVERRIDE=2.0", "force_gl_vendor=NVIDIA Corporation"},
    };
    for (const std::vector<std::string>& environment : cases) {
        auto quiet = Install("2", environment);
        EXPECT_EQ(quiet->Wait(), 0);
        EXPECT_FALSE(ShowsADialog(quiet->Output())) << quiet->Output();
    }
    // Level 5 may show dialogs, so the silence of this run has to come from SSH_CONNECTION.
    std::vector<std::string> remote = cases[1];
    remote.push_back("SSH_CONNECTION=192.0.2.1 50000 192.0.2.2 22");
    auto fromAfar = Install("5", remote);
    EXPECT_EQ(fromAfar->Wait(), 0);
    EXPECT_FALSE(ShowsADialog(fromAfar->Output())) << fromAfar->Output();
    EXPECT_FALSE(fs::exists(setupRan_));
    EXPECT_FALSE(fs::exists(opened_));
}

}
