/*
 * Grants a group access to a small folder tree once, then reads the access lists back as text and
 * compares single entries. The tree holds one file that the callback leaves out and one link that
 * leads outside, so the checks cover what must change as well as what must not. A file created
 * afterwards by a separate process shows what the folder's defaults hand on. The last test covers
 * the two kinds of path that are refused.
 */
#include "platform/fs/FolderAccess.h"

#include "platform/kernel/LastError.h"
#include "support/FileAcl.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// "nogroup" where the machine has it, so that the group differs from the owner's.
std::pair<gid_t, std::string> TestGroup()
{
    // The name goes into a std::string because the returned record is storage that the next group
    // lookup may overwrite.
    if (const group* found = getgrnam("nogroup"))
        return {found->gr_gid, found->gr_name};
    const group* own = getgrgid(getgid());
    return {getgid(), own != nullptr ? own->gr_name : std::to_string(getgid())};
}

TEST(FolderAccessTest, FolderAndContentsAreSharedWithTheGroupAndKeepItForNewFiles)
{
    test_support::TemporaryFolder base;
    const std::string folder = base.File("data");
    fs::create_directories(folder + "/Images");
    std::ofstream(folder + "/MediaLibrary.db") << "x";
    std::ofstream(folder + "/Private.db") << "x";
    // Explicit modes keep the process's umask out of the result. With 0666 others may write, and
    // the check below expects other::r--, so the grant has to take that bit away.
    chmod((folder + "/MediaLibrary.db").c_str(), 0666);
    chmod((folder + "/Private.db").c_str(), 0644);
    fs::create_symlink("/etc/hostname", folder + "/link");
    const auto [gid, name] = TestGroup();

    // The callback returns true for an entry to leave alone.
    ASSERT_EQ(GrantGroupFolderAccess(folder, gid, [](const std::string& entry) { return entry == "Private.db"; }),
              ERROR_SUCCESS);

    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, gid);
    EXPECT_NE(status.st_mode & S_ISGID, 0u);
    const std::string acl = test_support::ReadAcl(folder);
    // The leading newline matters: without it, "group:" would also match inside a "default:group:"
    // line.
    EXPECT_NE(acl.find("\ngroup:" + name + ":rwx\n"), std::string::npos) << acl;
    EXPECT_NE(acl.find("\ndefault:group:" + name + ":rwx\n"), std::string::npos) << acl;
    EXPECT_NE(acl.find("\nother::r-x\n"), std::string::npos) << acl;
    EXPECT_NE(test_support::ReadAcl(folder + "/Images").find("default:group:" + name + ":rwx"), std::string::npos);
    const std::string library = test_support::ReadAcl(folder + "/MediaLibrary.db");
    EXPECT_NE(library.find("group:" + name + ":rw-"), std::string::npos) << library;
    EXPECT_NE(library.find("other::r--"), std::string::npos) << library;
    EXPECT_EQ(test_support::ReadAcl(folder + "/Private.db").find("group:" + name), std::string::npos);
    // The link's target must not gain the entry, which shows that the grant did not pass through
    // the link.
    EXPECT_EQ(test_support::ReadAcl("/etc/hostname").find("group:" + name), std::string::npos);

    // Another process with the usual umask creates a file: the group may still write it.
    const std::string created = folder + "/Images/new.jpg";
    // A default list on the parent folder replaces the umask. The creation mode 0666 alone then
    // limits the mask to rw-; had 022 counted, it would be r--.
    ASSERT_EQ(std::system(("sh -c 'umask 022; echo x > \"" + created + "\"'").c_str()), 0);
    const std::string inherited = test_support::ReadAcl(created);
    // Matched only up to "rw" because the inherited entry may still read rwx while the mask cuts
    // it to rw-.
    EXPECT_NE(inherited.find("group:" + name + ":rw"), std::string::npos) << inherited;
    EXPECT_NE(inherited.find("mask::rw-"), std::string::npos) << inherited;
    EXPECT_NE(inherited.find("other::r--"), std::string::npos) << inherited;
}

TEST(FolderAccessTest, OnlyAnExistingFolderIsGranted)
{
    test_support::TemporaryFolder base;
    std::ofstream(base.File("file")) << "x";
    EXPECT_EQ(GrantGroupFolderAccess(base.File("missing"), getgid()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GrantGroupFolderAccess(base.File("file"), getgid()), 267u);
}

}
