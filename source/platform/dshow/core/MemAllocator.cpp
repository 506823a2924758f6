/*
 * Keeps one aligned heap block cut into equal samples and lends them out through a free list.
 * SetProperties fixes the sizes, Commit allocates the block and its samples, GetBuffer and
 * ReleaseBuffer move samples out of free_ and back, and Decommit stops the lending. samples_ owns
 * the objects while free_ just points at the idle ones, so equal sizes of the two mean that
 * nothing is out. One mutex guards this state, and sampleFreed_ wakes waiters when a sample
 * returns or the allocator is decommitted.
 */
#include "platform/dshow/core/MemAllocator.h"

#include "platform/dshow/core/Codes.h"

#include <algorithm>
#include <new>

namespace {
// A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. Zero would
// pass that test, so it is excluded first.
bool IsPowerOfTwo(LONG value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
}

CMemAllocator::~CMemAllocator()
{
    // Every sample is back: each one out holds a reference.
    samples_.clear();
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (!request || !actual)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (committed_)
        return VFW_E_ALREADY_COMMITTED;
    if (free_.size() != samples_.size())
        return VFW_E_BUFFERS_OUTSTANDING;
    if (!IsPowerOfTwo(request->cbAlign))
        return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    // Rounds up in 64 bits: 1000 bytes at alignment 16 give 1015 / 16 = 63 units, or 1008. The
    // alignment check above has already ruled out a division by zero.
    LONGLONG rounded =
        (static_cast<LONGLONG>(request->cbBuffer) + request->cbAlign - 1) / request->cbAlign * request->cbAlign;
    // Capping the total at the LONG range also keeps the offset i * cbBuffer in Commit from
    // overflowing.
    if (rounded > 0x7FFFFFFF || rounded * request->cBuffers > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    memory_.reset();
    samples_.clear();
    free_.clear();
    properties_ = {request->cBuffers, static_cast<LONG>(rounded), request->cbAlign, 0};
    *actual = properties_;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties)
{
    if (!properties)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *properties = properties_;
    return S_OK;
}

HRESULT CMemAllocator::Commit()
{
    std::lock_guard lock(lock_);
    if (committed_)
        return S_OK;
    if (properties_.cBuffers == 0 || properties_.cbBuffer == 0)
        return VFW_E_SIZENOTSET;
    // The block survives a Decommit made while samples are out; a new Commit before they return
    // reuses it.
    if (!memory_) {
        size_t bytes = static_cast<size_t>(properties_.cbBuffer) * properties_.cBuffers;
        // std::aligned_alloc wants a size that is a multiple of the alignment, hence the second
        // rounding below.
        size_t alignment = std::max<size_t>(properties_.cbAlign, alignof(std::max_align_t));
        memory_.reset(
            static_cast<BYTE*>(std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment)));
        if (!memory_)
            return E_OUTOFMEMORY;
        for (LONG i = 0; i < properties_.cBuffers; ++i) {
            auto sample = std::unique_ptr<CMediaSample>(
                new (std::nothrow) CMediaSample(*this, memory_.get() + i * properties_.cbBuffer, properties_.cbBuffer));
            if (!sample) {
                free_.clear();
                samples_.clear();
                memory_.reset();
                return E_OUTOFMEMORY;
            }
            free_.push_back(sample.get());
            samples_.push_back(std::move(sample));
        }
    }
    committed_ = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit()
{
    std::lock_guard lock(lock_);
    committed_ = false;
    FreeBuffersIfIdle();
    sampleFreed_.notify_all();
    return S_OK;
}

void CMemAllocator::FreeBuffersIfIdle()
{
    if (committed_ || free_.size() != samples_.size())
        return;
    free_.clear();
    samples_.clear();
    memory_.reset();
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    CMediaSample* found = nullptr;
    {
        std::unique_lock lock(lock_);
        if (!(flags & AM_GBF_NOWAIT))
            sampleFreed_.wait(lock, [this] { return !committed_ || !free_.empty(); });
        if (!committed_)
            return VFW_E_NOT_COMMITTED;
        // With waiting allowed the list cannot be empty here, so this is the AM_GBF_NOWAIT answer.
        if (free_.empty())
            return VFW_E_TIMEOUT;
        found = free_.back();
        free_.pop_back();
    }
    // The sample out holds the allocator; ReleaseBuffer lets it go.
    AddRef();
    found->SetTime(start, stop);
    found->AddRef();
    *sample = found;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    {
        std::lock_guard lock(lock_);
        auto ours = std::find_if(samples_.begin(), samples_.end(),
                                 [sample](const auto& owned) { return owned.get() == sample; });
        if (ours == samples_.end())
            return E_INVALIDARG;
        CMediaSample* owned = ours->get();
        owned->Reset();
        free_.push_back(owned);
        FreeBuffersIfIdle();
        sampleFreed_.notify_all();
    }
    // This may drop the last reference and destroy the allocator with its mutex, so it comes after
    // the lock's scope has closed.
    Release();
    return S_OK;
}
