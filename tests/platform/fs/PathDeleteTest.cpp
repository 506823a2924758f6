/*
 * Looks up entries by pattern or exact name, then deletes a list of them, on real temporary
 * folders. The fixture keeps link targets in a second folder, so a deletion that followed a link
 * would show up as a loss there. Both tests start from the same freshly built files.
 */
#include "platform/fs/PathDelete.h"

#include "platform/kernel/LastError.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class PathDeleteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "c.xml.bak" contains ".xml" without ending in it, so "*.xml" has to match the whole
        // name.
        for (const char* name : {"a.xml", "b.xml", "c.xml.bak", "d.log"})
            std::ofstream(folder_.File(name)) << "x";
        fs::create_directories(outside_.File("kept"));
        std::ofstream(outside_.File("kept/target.txt")) << "x";
        fs::create_symlink(outside_.File("missing"), folder_.File("dangling.xml"));
    }

    test_support::TemporaryFolder folder_;
    test_support::TemporaryFolder outside_;
};

TEST_F(PathDeleteTest, PatternsAndNamesFindWhatExists)
{
    const std::string base = folder_.Path() + "/";
    // The dangling link is listed because the entry itself exists, even though its target does
    // not.
    EXPECT_EQ(FindEntries(base + "*.xml"),
              (std::vector<std::string>{base + "a.xml", base + "b.xml", base + "dangling.xml"}));
    EXPECT_EQ(FindEntries(base + "d.log"), std::vector<std::string>{base + "d.log"});
    EXPECT_TRUE(FindEntries(base + "*.db").empty());
    EXPECT_TRUE(FindEntries(base + "Images").empty());
    EXPECT_TRUE(FindEntries(base + "missing/*.xml").empty());
}

TEST_F(PathDeleteTest, FoldersGoWithTheirContentsButLinksAreNeverFollowed)
{
    const std::string images = folder_.File("Images");
    fs::create_directories(images + "/Album");
    std::ofstream(images + "/Album/cover.jpg") << "x";
    fs::create_directory_symlink(outside_.File("kept"), images + "/elsewhere");
    fs::create_directory_symlink(outside_.File("kept"), folder_.File("Screenshots"));

    // "gone.db" was never created, and a missing entry still counts as success.
    EXPECT_EQ(DeleteEntries({images, folder_.File("Screenshots"), folder_.File("gone.db"), folder_.File("a.xml")}),
              ERROR_SUCCESS);
    // symlink_status looks at the entry itself, where a plain exists would follow a link that was
    // left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(images)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder_.File("Screenshots"))));
    EXPECT_FALSE(fs::exists(folder_.File("a.xml")));
    EXPECT_TRUE(fs::exists(folder_.File("b.xml")));
    EXPECT_TRUE(fs::exists(outside_.File("kept/target.txt")));
}

}
