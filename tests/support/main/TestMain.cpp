// The main of every test program: runs its tests, or, in a child that a test started,
// one child body.
#include "support/ChildBody.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (test_support::RunChildBodyOfCommandLine(argc, argv, &exitCode))
        return exitCode;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
