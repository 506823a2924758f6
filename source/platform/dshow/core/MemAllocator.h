#pragma once
// The memory allocator: a fixed set of heap buffers (alignment honoured, no prefix)
// handed out as CMediaSamples. GetBuffer waits while every sample is out; Decommit
// ends every such wait at once with VFW_E_NOT_COMMITTED, which is how a flush or stop
// frees a streaming thread. The buffers are freed when the allocator is decommitted
// and the last sample is back. Each sample that is out holds a reference on the
// allocator.
#include "platform/com/ComObject.h"
#include "platform/dshow/core/MediaSample.h"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

class CMemAllocator : public ComObject<IMemAllocator> {
public:
    CMemAllocator() = default;
    ~CMemAllocator() override;

    // VFW_E_ALREADY_COMMITTED while committed, VFW_E_BUFFERS_OUTSTANDING while samples
    // are out, VFW_E_BADALIGN unless the alignment is a power of two. The buffer size
    // is rounded up to the alignment.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    // VFW_E_SIZENOTSET before SetProperties.
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

private:
    struct FreeDeleter {
        void operator()(BYTE* memory) const { std::free(memory); }
    };

    // Frees the buffers once decommitted with every sample back; under the lock.
    void FreeBuffersIfIdle();

    std::mutex lock_;
    std::condition_variable sampleFreed_;
    ALLOCATOR_PROPERTIES properties_{};
    bool committed_ = false;
    std::unique_ptr<BYTE, FreeDeleter> memory_;
    std::vector<std::unique_ptr<CMediaSample>> samples_;
    std::vector<CMediaSample*> free_;
};
