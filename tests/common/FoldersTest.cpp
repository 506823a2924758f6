/*
 * Checks how the data folder and the install folder are found, with environment variables and
 * registry values set for the length of a test. The install path is tried at each stage in turn,
 * from the lowest priority to the highest, and the results end in a slash even where the source
 * has none.
 */
#include "ProductKeyValues.h"

#include "common/Folders.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using folder_test::IsolatedFolders;
using folder_test::ScopedEnvironment;
using settings_test::WriteString;

TEST(FoldersTest, TheCommonDataFolderIsTheDataFolder)
{
    IsolatedFolders folders;
    EXPECT_EQ(GetCommonDataFolder(), Utf8ToWide(folders.DataFolder()));
    ScopedEnvironment named("LUMARO_DATA_DIR", "/var/lib/lumaro");
    EXPECT_EQ(GetCommonDataFolder(), L"/var/lib/lumaro/");
}

TEST(FoldersTest, TheInstallPathComesFromTheEnvironmentThenTheMachineThenTheDefault)
{
    IsolatedFolders folders;
    ScopedEnvironment noOverride("LUMARO_INSTALL_DIR", std::nullopt);
    const std::wstring sourceTree = Utf8ToWide(LUMARO_SOURCE_DIR) + L"/";

    EXPECT_EQ(GetInstallPath(), sourceTree);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"InstallPath", L"/opt/user/"), ERROR_SUCCESS);
    EXPECT_EQ(GetInstallPath(), sourceTree) << "the user's value is not read";
    // An empty value must not win, or the install path would come out as a bare slash or nothing.
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, L"InstallPath", L""), ERROR_SUCCESS);
    EXPECT_EQ(GetInstallPath(), sourceTree) << "an empty value counts as missing";
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, L"InstallPath", L"/opt/lumaro"), ERROR_SUCCESS);
    EXPECT_EQ(GetInstallPath(), L"/opt/lumaro/");

    // The machine's value is still set, so this shows that the environment goes first.
    ScopedEnvironment installed("LUMARO_INSTALL_DIR", "/usr/share/lumaro");
    EXPECT_EQ(GetInstallPath(), L"/usr/share/lumaro/");
}

}
