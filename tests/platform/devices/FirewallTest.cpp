/*
 * Takes two applications through the firewall's list: empty, both added, one replaced, one
 * removed. The image path is the key, since finding and removing are given nothing else. The steps
 * build on each other, so each expected count depends on the calls before it.
 */
#include "platform/devices/Firewall.h"

#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

namespace {

// Compares all four fields. It is used inside EXPECT_TRUE because EXPECT_EQ's templates would not
// find an operator in this unnamed namespace.
bool operator==(const FirewallApplication& a, const FirewallApplication& b)
{
    return a.processImageFileName == b.processImageFileName && a.name == b.name && a.scope == b.scope
        && a.enabled == b.enabled;
}

TEST(FirewallTest, ApplicationsAreListedFoundReplacedAndRemovedByPath)
{
    folder_test::IsolatedFolders folders;
    const FirewallApplication player{L"/opt/lumaro/Lumaro", L"Lumaro", NET_FW_SCOPE_LOCAL_SUBNET, true};
    const FirewallApplication server{L"/opt/lumaro/LumaroDMS", L"Media: server", NET_FW_SCOPE_ALL, false};
    std::vector<FirewallApplication> listed;
    ASSERT_EQ(Firewall::ListApplications(&listed), S_OK);
    EXPECT_TRUE(listed.empty());

    ASSERT_EQ(Firewall::AddApplication(player), S_OK);
    ASSERT_EQ(Firewall::AddApplication(server), S_OK);
    FirewallApplication found;
    ASSERT_EQ(Firewall::FindApplication(server.processImageFileName, &found), S_OK);
    EXPECT_TRUE(found == server);

    // Same path, other state: the entry is replaced where it stands, so the list keeps two entries
    // in their order.
    FirewallApplication enabled = server;
    enabled.enabled = true;
    ASSERT_EQ(Firewall::AddApplication(enabled), S_OK);
    ASSERT_EQ(Firewall::ListApplications(&listed), S_OK);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0] == player);
    EXPECT_TRUE(listed[1] == enabled);

    EXPECT_EQ(Firewall::RemoveApplication(player.processImageFileName), S_OK);
    EXPECT_EQ(Firewall::FindApplication(player.processImageFileName, &found), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Removing a path a second time reports that it was not found.
    EXPECT_EQ(Firewall::RemoveApplication(player.processImageFileName), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(Firewall::ListApplications(&listed), S_OK);
    EXPECT_EQ(listed.size(), 1u);
}

}
