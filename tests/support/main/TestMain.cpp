// The main of every test program: runs its tests, or, in a child that a test started,
// one child body.
#include "support/ChildBody.h"

#include <gmock/gmock.h>

#include <cstdio>

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (test_support::RunChildBodyOfCommandLine(argc, argv, &exitCode))
        return exitCode;
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // ctest names each case from the sources: a filter that selects nothing means a
    // binary older than its sources (a file that no longer compiles) or a renamed case,
    // which must not pass with nothing run.
    if (result == 0 && ::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fputs("No test matched the filter: is the test program older than its sources?\n", stderr);
        return 1;
    }
    return result;
}
