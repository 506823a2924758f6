/*
 * Sets and clears environment variables around calls to the folder getters and compares the paths
 * they return. A table pairs each override variable with its getter, so one loop puts them all
 * through the same absolute, untidy and relative values. The remaining tests start from no
 * override and follow the fallbacks. Environment and working directory belong to the whole
 * process, so scoped objects and explicit chdir calls put them back.
 */
#include "platform/fs/KnownFolders.h"
#include "platform/fs/IsolatedFolders.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using folder_test::ScopedEnvironment;

struct Folder {
    const char* variable;
    std::string (*get)();
};

// A row added here also needs its variable in CleanEnvironment, or a value from the caller's shell
// could leak into the tests.
const Folder overridable[] = {
    {"LUMARO_DATA_DIR", GetDataFolder},
    {"LUMARO_CONFIG_DIR", GetConfigFolder},
    {"LUMARO_RUNTIME_DIR", GetRuntimeFolder},
    {"LUMARO_INSTALL_DIR", GetInstallFolderOverride},
    {"LUMARO_PLUGIN_DIR", GetPluginFolderOverride},
};

// No environment variable of the folders is set while it lives.
class CleanEnvironment {
    // HOME is not cleared here, so a test whose result depends on it sets or unsets it itself.
    ScopedEnvironment data_{"LUMARO_DATA_DIR", std::nullopt};
    ScopedEnvironment config_{"LUMARO_CONFIG_DIR", std::nullopt};
    ScopedEnvironment runtime_{"LUMARO_RUNTIME_DIR", std::nullopt};
    ScopedEnvironment install_{"LUMARO_INSTALL_DIR", std::nullopt};
    ScopedEnvironment plugins_{"LUMARO_PLUGIN_DIR", std::nullopt};
    ScopedEnvironment xdgData_{"XDG_DATA_HOME", std::nullopt};
    ScopedEnvironment xdgConfig_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnvironment xdgRuntime_{"XDG_RUNTIME_DIR", std::nullopt};
};

TEST(KnownFoldersTest, OverridesAreHonouredAndMadeAbsoluteOnce)
{
    CleanEnvironment clean;
    folder_test::TemporaryFolder work;
    const std::string startFolder = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(work.Path().c_str()), 0);
    for (const Folder& folder : overridable) {
        {
            ScopedEnvironment absolute(folder.variable, "/srv/lumaro/" + std::string(folder.variable));
            EXPECT_EQ(folder.get(), "/srv/lumaro/" + std::string(folder.variable) + "/");
        }
        {
            // Doubled slashes and "." parts are folded away, and the slash already at the end is
            // not doubled.
            ScopedEnvironment absolute(folder.variable, "/srv//lumaro/./x/");
            EXPECT_EQ(folder.get(), "/srv/lumaro/x/");
        }
        const std::string relativeName = std::string("relative-") + folder.variable;
        // The same getter has just answered for two absolute values, so whatever it remembers must
        // not outlive a change of the variable.
        ScopedEnvironment relative(folder.variable, relativeName);
        const std::string expected = work.Path() + relativeName + "/";
        EXPECT_EQ(folder.get(), expected) << folder.variable;
        // The second call must repeat the first answer although "relative-..." would now resolve
        // under "/". The first resolution therefore has to be kept.
        ASSERT_EQ(::chdir("/"), 0);
        EXPECT_EQ(folder.get(), expected) << folder.variable << " moved with the working directory";
        // The next row's relative name is expected under the work folder, so the loop has to
        // return there first.
        ASSERT_EQ(::chdir(work.Path().c_str()), 0);
    }
    // The loop's scoped values are gone by now, and without an override these two getters return
    // an empty string, not a default.
    EXPECT_EQ(GetInstallFolderOverride(), "");
    EXPECT_EQ(GetPluginFolderOverride(), "");
    // Leaves the work folder before its destructor removes it.
    ASSERT_EQ(::chdir(startFolder.c_str()), 0);
}

TEST(KnownFoldersTest, DefaultsFollowXdgThenHomeThenTheTemporaryFolder)
{
    CleanEnvironment clean;
    const std::string uidFolder = "/tmp/lumaro-" + std::to_string(::geteuid()) + "/";
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/x/share");
        ScopedEnvironment config("XDG_CONFIG_HOME", "/x/config/");
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ(GetDataFolder(), "/x/share/lumaro/");
        EXPECT_EQ(GetConfigFolder(), "/x/config/lumaro/");
        EXPECT_EQ(GetRuntimeFolder(), "/run/user/1000/lumaro/");
    }
    {
        // A relative XDG value is passed over, so the data folder comes from HOME instead.
        ScopedEnvironment relativeXdg("XDG_DATA_HOME", "relative/share");
        ScopedEnvironment home("HOME", "/home/viewer");
        EXPECT_EQ(GetDataFolder(), "/home/viewer/.local/share/lumaro/");
        EXPECT_EQ(GetConfigFolder(), "/home/viewer/.config/lumaro/");
        // The runtime folder does not fall back to HOME: user 1000 gets "/tmp/lumaro-1000/".
        EXPECT_EQ(GetRuntimeFolder(), uidFolder);
    }
    {
        // With HOME unset, the home folder comes from the account database.
        ScopedEnvironment home("HOME", std::nullopt);
        const passwd* account = ::getpwuid(::geteuid());
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(GetDataFolder(), std::string(account->pw_dir) + "/.local/share/lumaro/");
    }
}

TEST(KnownFoldersTest, TheDefaultProgramFolderOfABuildTreeProgramIsTheSourceTree)
{
    EXPECT_EQ(GetDefaultInstallFolder(), std::string(LUMARO_SOURCE_DIR) + "/");
}

// Plug-in modules are built, so they never lie in the source tree: a build tree's programs
// find them in its "bin/".
TEST(KnownFoldersTest, TheDefaultPluginFolderOfABuildTreeProgramIsItsBinFolder)
{
    // The last check cuts the 4 characters of "bin/" but keeps the slash before them: "/b/bin/"
    // leaves "/b/", so a sibling such as "/b2/" cannot match.
    const std::string folder = GetDefaultPluginFolder();
    EXPECT_TRUE(folder.ends_with("/bin/")) << folder;
    EXPECT_NE(folder, std::string(LUMARO_SOURCE_DIR) + "/bin/");
    // The tree that holds this test's executable.
    EXPECT_TRUE(GetExecutableFolder().starts_with(folder.substr(0, folder.size() - 4))) << GetExecutableFolder();
}
}
