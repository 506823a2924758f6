/*
 * Checks the listing of optical drives from a sysfs-like folder and the two tray movers, the
 * machine's, which must fail on paths that are no drive, and the simulated one, which records
 * commands.
 */
#include "platform/devices/OpticalTrays.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(OpticalTraysTest, ListsOpticalDevicesInNumberOrder)
{
    test_support::TemporaryFolder sysfs;
    // As text sr10 sorts before sr2, so the expected order needs the numbers compared.
    for (const char* name : {"sr10", "sda", "sr2", "srx", "sr0p"})
        std::filesystem::create_directories(sysfs.Path() + "/block/" + name);
    EXPECT_EQ(ListOpticalDevices(sysfs.Path() + "/"), (std::vector<std::string>{"/dev/sr2", "/dev/sr10"}));
    EXPECT_TRUE(ListOpticalDevices(sysfs.Path() + "/missing/").empty());
}

TEST(OpticalTraysTest, MachineTraysRefuseANodeThatIsNoDrive)
{
    test_support::TemporaryFolder folder;
    EXPECT_FALSE(MachineTrays().MoveTray(folder.Path() + "/none", true));
    EXPECT_FALSE(MachineTrays().MoveTray("/dev/null", false));
}

TEST(OpticalTraysTest, SimulatedTraysRecordEachCommand)
{
    SimulatedTrays trays;
    EXPECT_TRUE(trays.MoveTray("/dev/sr1", true));
    EXPECT_TRUE(trays.MoveTray("", false));
    EXPECT_EQ(trays.Commands(), (std::vector<SimulatedTrays::Command>{{"/dev/sr1", true}, {"", false}}));
}
