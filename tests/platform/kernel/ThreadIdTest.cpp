// The calling thread's id: the kernel's id of that thread, also on a thread that asked
// before and in a forked child, whose thread is another one.
#include "platform/kernel/Thread.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

TEST(ThreadIdTest, EachThreadAndAForkedChildGetTheirOwnKernelId)
{
    const DWORD main = GetCurrentThreadId();
    EXPECT_EQ(main, static_cast<DWORD>(gettid()));
    EXPECT_EQ(GetCurrentThreadId(), main);

    DWORD other = 0;
    DWORD otherKernel = 0;
    std::thread([&] {
        other = GetCurrentThreadId();
        otherKernel = static_cast<DWORD>(gettid());
    }).join();
    EXPECT_EQ(other, otherKernel);
    EXPECT_NE(other, main);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
        _exit(GetCurrentThreadId() == static_cast<DWORD>(getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child kept its parent's thread id";
}

} // namespace
