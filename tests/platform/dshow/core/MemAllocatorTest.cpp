/*
 * Takes CMemAllocator through its life: properties are set, the memory is committed, samples are
 * handed out and come back when their last reference goes, and Decommit ends the supply. Most
 * tests use a single buffer, so that holding one sample empties the pool and the next request has
 * to wait or gets that same buffer again. The last two tests look at the state a sample carries
 * and how it is set and reset.
 */
#include "platform/dshow/core/MemAllocator.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>

namespace {
// The properties have to be set before Commit, which refuses an allocator without them. The checks
// are EXPECT because GoogleTest's ASSERT macros need a function that returns void.
ComPtr<CMemAllocator> CommittedAllocator(LONG buffers, LONG size, LONG alignment)
{
    auto allocator = MakeComObject<CMemAllocator>();
    ALLOCATOR_PROPERTIES request{buffers, size, alignment, 0};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(allocator->Commit(), S_OK);
    return allocator;
}

TEST(MemAllocatorTest, PropertiesAreCheckedAndRoundedToTheAlignment)
{
    auto allocator = MakeComObject<CMemAllocator>();
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);

    ALLOCATOR_PROPERTIES actual{};
    // An alignment must be a power of two, which 3 is not.
    ALLOCATOR_PROPERTIES badAlign{2, 100, 3, 0};
    EXPECT_EQ(allocator->SetProperties(&badAlign, &actual), VFW_E_BADALIGN);
    // 0x10000 buffers of 0x10000 bytes make 2^32 bytes, which would wrap to 0 in 32 bits. The
    // refusal comes from SetProperties already, not only from Commit.
    ALLOCATOR_PROPERTIES huge{0x10000, 0x10000, 1, 0};
    EXPECT_EQ(allocator->SetProperties(&huge, &actual), E_OUTOFMEMORY);

    // The size of 100 is rounded up to 128, the next multiple of 64. The prefix of 8 is answered
    // with 0 although the call succeeds, so callers must go by the actual values and not by their
    // request.
    ALLOCATOR_PROPERTIES request{2, 100, 64, 8};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 2);
    EXPECT_EQ(actual.cbBuffer, 128);
    EXPECT_EQ(actual.cbAlign, 64);
    EXPECT_EQ(actual.cbPrefix, 0);

    ASSERT_EQ(allocator->Commit(), S_OK);
    // Once committed, even the same properties are refused.
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);
    for (int i = 0; i < 2; ++i) {
        ComPtr<IMediaSample> sample;
        ASSERT_EQ(allocator->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 64, 0u);
        EXPECT_EQ(sample->GetSize(), 128);
    }
}

TEST(MemAllocatorTest, GetBufferWaitsForAReturnedSample)
{
    auto allocator = CommittedAllocator(1, 16, 1);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(allocator->GetBuffer(held.GetAddressOf(), nullptr, nullptr, 0), S_OK);

    ComPtr<IMediaSample> none;
    // With the only buffer out, AM_GBF_NOWAIT turns the wait into an immediate VFW_E_TIMEOUT.
    EXPECT_EQ(allocator->GetBuffer(none.GetAddressOf(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    // The async policy forces a thread of its own; a deferred call would not start until get().
    // The lambda borrows the local allocator, so get() has to be reached before the test returns.
    auto waiter = std::async(std::launch::async, [&] {
        ComPtr<IMediaSample> next;
        return allocator->GetBuffer(next.GetAddressOf(), nullptr, nullptr, 0);
    });
    // Dropping the last reference puts the buffer back. The waiter gets it whether it was already
    // blocked or asks only now.
    held = nullptr;
    EXPECT_EQ(waiter.get(), S_OK);
}

TEST(MemAllocatorTest, DecommitEndsAWaitingGetBuffer)
{
    auto allocator = CommittedAllocator(1, 16, 1);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(allocator->GetBuffer(held.GetAddressOf(), nullptr, nullptr, 0), S_OK);

    auto waiter = std::async(std::launch::async, [&] {
        ComPtr<IMediaSample> next;
        return allocator->GetBuffer(next.GetAddressOf(), nullptr, nullptr, 0);
    });
    // Decommit succeeds while a sample is still out. The waiter ends with VFW_E_NOT_COMMITTED
    // whether it was blocked before the call or arrives after it.
    ASSERT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(waiter.get(), VFW_E_NOT_COMMITTED);

    // The sample still out keeps its buffer and its allocator.
    allocator = nullptr;
    BYTE* data = nullptr;
    held->GetPointer(&data);
    // Byte 15 is the last of the 16, so the write reaches the end of a buffer that must still
    // exist.
    data[15] = 1;
    held = nullptr;
}

TEST(MemAllocatorTest, ASampleComesBackFresh)
{
    auto allocator = CommittedAllocator(1, 32, 1);
    ComPtr<IMediaSample> sample;
    REFERENCE_TIME start = 100;
    REFERENCE_TIME stop = 200;
    ASSERT_EQ(allocator->GetBuffer(sample.GetAddressOf(), &start, &stop, 0), S_OK);
    REFERENCE_TIME gotStart = 0;
    REFERENCE_TIME gotStop = 0;
    EXPECT_EQ(sample->GetTime(&gotStart, &gotStop), S_OK);
    EXPECT_EQ(gotStart, 100);
    EXPECT_EQ(gotStop, 200);
    // A null stop time clears the earlier one. GetTime then answers with a success code of its
    // own, not S_OK, so callers comparing with S_OK would miss the valid start time.
    EXPECT_EQ(sample->SetTime(&start, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(&gotStart, &gotStop), VFW_S_NO_STOP_TIME);

    // The length may not exceed the buffer: 33 is one byte over the 32 available.
    EXPECT_EQ(sample->SetActualDataLength(33), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(10), S_OK);
    sample->SetDiscontinuity(TRUE);
    sample->SetPreroll(TRUE);
    sample->SetSyncPoint(TRUE);
    CMediaType type(MEDIATYPE_Audio);
    EXPECT_EQ(sample->SetMediaType(&type), S_OK);
    AM_MEDIA_TYPE* changed = nullptr;
    EXPECT_EQ(sample->GetMediaType(&changed), S_OK);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->majortype, MEDIATYPE_Audio);
    // GetMediaType hands out a copy that the caller has to free.
    DeleteMediaType(changed);

    // The pool has one buffer, so the next GetBuffer returns the one just marked. Times, flags and
    // media type must be gone, and the length is the full 32 again, not the 10 set before.
    sample = nullptr;
    ASSERT_EQ(allocator->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetTime(&gotStart, &gotStop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
    EXPECT_EQ(sample->IsPreroll(), S_FALSE);
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample->GetActualDataLength(), 32);
    EXPECT_EQ(sample->GetMediaType(&changed), S_FALSE);
    // The pointer still held the freed type, so null here shows that GetMediaType clears it even
    // when there is nothing to report.
    EXPECT_EQ(changed, nullptr);
}

TEST(MemAllocatorTest, SampleTwoPropertiesRefuseAnotherBuffer)
{
    auto allocator = CommittedAllocator(1, 32, 1);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    ComPtr<IMediaSample2> sample2;
    ASSERT_EQ(sample->QueryInterface(IMediaSample2::Iid, reinterpret_cast<void**>(sample2.GetAddressOf())), S_OK);

    AM_SAMPLE2_PROPERTIES properties{};
    // Reading first fills in the sample's own buffer pointer, which lets the changed structure be
    // written back. Its flags decide which fields count: the two valid bits cover the times, and
    // the splice point becomes the sync point.
    ASSERT_EQ(sample2->GetProperties(sizeof(properties), reinterpret_cast<BYTE*>(&properties)), S_OK);
    properties.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_SPLICEPOINT;
    properties.tStart = 5;
    properties.tStop = 6;
    properties.lActual = 8;
    ASSERT_EQ(sample2->SetProperties(sizeof(properties), reinterpret_cast<const BYTE*>(&properties)), S_OK);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(stop, 6);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), 8);

    BYTE other[32];
    // A buffer of equal size is still refused, because a sample cannot be moved to other memory.
    properties.pbBuffer = other;
    EXPECT_EQ(sample2->SetProperties(sizeof(properties), reinterpret_cast<const BYTE*>(&properties)), E_INVALIDARG);
    // The foreign pointer is taken out so that only the size, one byte too large, can cause the
    // next refusal.
    properties.pbBuffer = nullptr;
    EXPECT_EQ(sample2->SetProperties(sizeof(properties) + 1, reinterpret_cast<const BYTE*>(&properties)), E_INVALIDARG);
}
}
