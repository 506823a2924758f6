#pragma once
// Tests that need a real X server run their own body again under xvfb-run, which gives
// that run a display of its own; an environment variable marks the run on the display.
// Header-only; nothing here asserts.
#include "ProgramRun.h"
#include "platform/shell/ShellProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <unistd.h>

namespace test_support {

inline constexpr const char* kOnXServer = "LUMARO_TEST_ON_XVFB";

// Whether this run is the one on the X server.
inline bool OnXServer()
{
    return std::getenv(kOnXServer) != nullptr;
}

// Runs the current test again on an X server of its own with the server's arguments
// (its screens); nothing when xvfb-run is not installed. A run still going after the
// limit is killed.
inline std::optional<ProgramOutput>
RunCurrentTestOnXServer(std::chrono::milliseconds limit = std::chrono::seconds(120),
                        const std::string& serverArguments = "-screen 0 1280x1024x24")
{
    const std::string xvfbRun = FindOnPath("xvfb-run");
    if (xvfbRun.empty())
        return std::nullopt;
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string self(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return RunProgram(xvfbRun,
                      {"-a", "-s", serverArguments, "env", "-u", "WAYLAND_DISPLAY", std::string(kOnXServer) + "=1",
                       self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                      limit);
}

// Whether a run of one test skipped it (and did nothing else).
inline bool TestRunSkipped(const ProgramOutput& run)
{
    return run.exitStatus == 0 && run.output.find("[  SKIPPED ]") != std::string::npos
        && run.output.find("[       OK ]") == std::string::npos;
}

// Expects a run of one test to have passed it: the program ended with 0 and ran the test
// (a filter that matched nothing also ends with 0).
inline void ExpectTestRunPassed(const ProgramOutput& run)
{
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("[       OK ]"), std::string::npos) << run.output;
}

}

// The first line of a test that needs an X server: off the server, the test runs again
// on a server of its own (the arguments are RunCurrentTestOnXServer's) and ends with that
// run's result; without xvfb-run it is skipped.
#define LUMARO_RUN_TEST_ON_X_SERVER(...)                                                                               \
    do {                                                                                                               \
        if (!test_support::OnXServer()) {                                                                              \
            const std::optional<test_support::ProgramOutput> runOnXServer =                                            \
                test_support::RunCurrentTestOnXServer(__VA_ARGS__);                                                    \
            if (!runOnXServer)                                                                                         \
                GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";                                     \
            if (test_support::TestRunSkipped(*runOnXServer))                                                           \
                GTEST_SKIP() << runOnXServer->output;                                                                  \
            test_support::ExpectTestRunPassed(*runOnXServer);                                                          \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
