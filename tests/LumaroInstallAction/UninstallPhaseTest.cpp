// "/Uninstall" and "/Rollback" as real processes, with the user at a terminal.
#include "LumaroInstallAction/InstallActionTestHelpers.h"
#include "common/ProductKeyValues.h"
#include "platform/devices/Firewall.h"
#include "support/TerminalProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace install_test;

// Seeds a data folder, a folder outside it and a user setting, then lets each test compare what is
// there before and after a run of the program. DataEntries and HasUserSettings read the state back
// from this process; Uninstall drives the two dialogs.
class UninstallPhaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some names lie in sub-folders, so the parent is created before each file is written.
        for (const char* name :
             {"MediaLibrary.db", "MediaLibrary.db-wal", "MediaLibrary.db-shm", "Thumbnail.db", "Usage.db",
              "ImportQueue.db", "a.xml", "b.xml", "Lumaro.log", "Images/Album/cover.jpg", "Screenshots/1.png"}) {
            fs::create_directories(fs::path(folders_.Data() + name).parent_path());
            WriteText(folders_.Data() + name, "x");
        }
        fs::create_directories(outside_);
        WriteText(outside_ + "/keep.jpg", "x");
        settings_test::WriteDword(HKEY_CURRENT_USER, L"UseAmazon", 1);
    }

    // Every entry of the data folder but the install action's log, links as links.
    std::vector<std::string> DataEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folders_.Data())) {
            if (entry.path().filename() != "LumaroInstallAction.log")
                names.push_back(fs::relative(entry.path(), folders_.Data()).string());
        }
        // Directory iteration has no set order, so the names are sorted to make two snapshots
        // comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Answers the data dialog by checking the boxes, then the settings dialog.
    void Uninstall(const std::vector<std::string>& boxes, const char* keepAnswer)
    {
        auto program = StartOnTerminal({"/Uninstall", "5", folders_.Install()});
        // Typing waits until the dialog's text has shown. A failed ASSERT here leaves only this
        // helper, and the calling test goes on to its own checks.
        ASSERT_TRUE(program->WaitForOutput(DialogMessage(141))) << program->Output();
        for (const std::string& box : boxes)
            program->Type(box);
        // Confirms the data dialog; with no boxes given this is the first thing typed, so nothing
        // is checked.
        program->Type("1");
        ASSERT_TRUE(program->WaitForOutput(DialogMessage(144))) << program->Output();
        // "1" is OK and keeps the settings, "2" is Cancel and deletes them.
        program->Type(keepAnswer);
        EXPECT_EQ(program->Wait(), 0);
    }

    static bool HasUserSettings()
    {
        RegistryKey key;
        // Opening does not create the key, so asking leaves the registry as it was.
        return RegOpenKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
    }

    InstallFolders folders_;
    // Initialized from folders_, so it must stay declared after it.
    const std::string outside_ = folders_.Base() + "/outside";
};

TEST_F(UninstallPhaseTest, OnlyTheCheckedDataIsDeletedAndOkKeepsTheSettings)
{
    std::vector<std::string> before = DataEntries();
    Uninstall({"1004", "1008"}, "1");
    // The library goes with its log and the log's index.
    std::vector<std::string> expected;
    // The prefix test also drops MediaLibrary.db-wal and MediaLibrary.db-shm. copy_if keeps the
    // order, so the result is still sorted like DataEntries.
    std::copy_if(before.begin(), before.end(), std::back_inserter(expected), [](const std::string& name) {
        return name != "a.xml" && name != "b.xml" && !name.starts_with("MediaLibrary.db");
    });
    EXPECT_EQ(DataEntries(), expected);
    EXPECT_TRUE(HasUserSettings());
}

TEST_F(UninstallPhaseTest, NoBoxDeletesNothingAndCancelDeletesTheSettings)
{
    const std::vector<std::string> before = DataEntries();
    Uninstall({}, "2");
    EXPECT_EQ(DataEntries(), before);
    EXPECT_FALSE(HasUserSettings());
}

TEST_F(UninstallPhaseTest, ImagesGoWithTheirContentsButLinksAreNotFollowed)
{
    const std::string images = folders_.Data() + "Images";
    // First round: Images is a real folder with a link inside. Second round: Images is itself the
    // link. In both, the link must go and its target must stay.
    const bool imagesIsALink[] = {false, true};
    for (const bool isLink : imagesIsALink) {
        fs::remove_all(images);
        // The first round's uninstall deletes this file, so it is written again for the second.
        WriteText(folders_.Data() + "Thumbnail.db", "x");
        if (isLink) {
            fs::create_directory_symlink(outside_, images);
        } else {
            fs::create_directories(images + "/Album");
            fs::create_directory_symlink(outside_, images + "/Album/elsewhere");
        }
        Uninstall({"1005"}, "1");
        // symlink_status looks at the link itself; a plain exists would follow it and report on
        // the target instead.
        EXPECT_FALSE(fs::exists(fs::symlink_status(images))) << isLink;
        EXPECT_FALSE(fs::exists(folders_.Data() + "Thumbnail.db")) << isLink;
        EXPECT_TRUE(fs::exists(outside_ + "/keep.jpg")) << isLink;
        EXPECT_TRUE(fs::exists(folders_.Data() + "MediaLibrary.db"));
    }
}

TEST_F(UninstallPhaseTest, RollbackRemovesTheFirewallEntriesWithoutAsking)
{
    // The rollback needs entries to remove, so a real install puts two in the firewall list first.
    ASSERT_EQ(RunInstallAction({"/Install", "2", folders_.Install()}), 0);
    std::vector<FirewallApplication> listed;
    Firewall::ListApplications(&listed);
    ASSERT_EQ(listed.size(), 2u);
    // Taken after the install, so that only changes made by the rollback can show up.
    const std::vector<std::string> before = DataEntries();

    auto program = StartOnTerminal({"/Rollback", "5", folders_.Install()});
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_FALSE(ShowsADialog(program->Output())) << program->Output();
    Firewall::ListApplications(&listed);
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(DataEntries(), before);
    EXPECT_TRUE(HasUserSettings());
}

}
