/*
 * Checks that a handle made over a pipe's read end can be waited for like an event, owns its
 * descriptor, and is refused where no descriptor stands behind it.
 */
#include "platform/kernel/DescriptorHandle.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A pipe's read end as a handle, waited for with an event beside it.
TEST(DescriptorHandleTest, SignalledWhileReadableOrHungUpAndOwnsTheDescriptor)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    UniqueFd writer(ends[1]);
    UniqueHandle readable(CreateDescriptorHandle(UniqueFd(ends[0])));
    ASSERT_TRUE(readable);
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE both[] = {event.Get(), readable.Get()};

    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(write(writer.Get(), "x", 1), 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Waiting took nothing: the byte is still there for the owner.
    EXPECT_EQ(WaitForSingleObject(readable.Get(), 0), WAIT_OBJECT_0);
    char byte = 0;
    ASSERT_EQ(read(GetHandleDescriptor(readable.Get()), &byte, 1), 1);
    EXPECT_EQ(WaitForSingleObject(readable.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // With its only write end closed the pipe hangs up, so the wait succeeds although the byte was
    // already read.
    writer.Reset();
    EXPECT_EQ(WaitForSingleObject(readable.Get(), 10000), WAIT_OBJECT_0);

    // The number is kept because the handle cannot be asked after Reset; fcntl then gives -1 when
    // the descriptor was closed along with the handle.
    const int descriptor = GetHandleDescriptor(readable.Get());
    readable.Reset();
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(GetHandleDescriptor(event.Get()), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CreateDescriptorHandle(UniqueFd()), nullptr);
}

}
