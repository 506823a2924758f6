// The real server as a process under the daemon host, each case in a private
// network namespace of its own, with 127.0.0.1 admitted.
#include "DmsTestHelpers.h"
#include "support/NetworkNamespace.h"

#include <gtest/gtest.h>

namespace {

using dms_test::DmsFolders;
using dms_test::DmsProgram;

class DmsProgramTest : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

    DmsFolders folders_;
};

TEST_F(DmsProgramTest, StartsAndStopsOnTheStopSignal)
{
    DmsProgram program(folders_);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLog("Service started")) << program.Log();
    EXPECT_EQ(program.Stop(), 0) << program.Log();
}

}
