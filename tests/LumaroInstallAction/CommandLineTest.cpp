/*
 * Runs ParseCommandLine over a table of lines and compares the phase, the level and the folder it
 * returns, including lines that must give no phase at all.
 */
#include "LumaroInstallAction/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, CommandWordLevelAndFolder)
{
    // The command word is case-sensitive and needs something after it. A level is read up to its
    // first non-digit, so "12x" gives 12; the doubled space leaves the level empty, which gives 0.
    // A folder may contain spaces.
    const struct {
        const wchar_t* line;
        InstallPhase phase;
        int uiLevel;
        const wchar_t* folder;
    } cases[] = {
        {L"/Install 2 /opt/lumaro/", InstallPhase::Install, 2, L"/opt/lumaro/"},
        {L"/Install 5 /media/my programs/lumaro/", InstallPhase::Install, 5, L"/media/my programs/lumaro/"},
        {L"/Install 2", InstallPhase::Install, 2, L""},
        {L"/Commit 3", InstallPhase::Commit, 3, L""},
        {L"/Uninstall 12x /opt/lumaro/", InstallPhase::Uninstall, 12, L"/opt/lumaro/"},
        {L"/Rollback  /opt/lumaro/", InstallPhase::Rollback, 0, L"/opt/lumaro/"},
        {L"/install 2 /opt/lumaro/", InstallPhase::None, 0, L""},
        {L"/Install", InstallPhase::None, 0, L""},
        {L"/Repair 2 /opt/lumaro/", InstallPhase::None, 0, L""},
        {L"", InstallPhase::None, 0, L""},
    };
    for (const auto& c : cases) {
        const InstallCommand command = ParseCommandLine(c.line);
        EXPECT_EQ(command.phase, c.phase) << c.line;
        EXPECT_EQ(command.uiLevel, c.uiLevel) << c.line;
        EXPECT_EQ(command.folder, c.folder) << c.line;
    }
}

}
