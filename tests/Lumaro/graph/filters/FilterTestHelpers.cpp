/*
 * Gives the filter tests both ends of a graph: a renderer that records what reaches it, a pusher
 * that calls Receive on an input pin directly, and a source that plays frames held in memory. The
 * renderer can be filled on a delivering thread while the test reads it, so lock_ guards its list
 * and end flag, and changed_ wakes a waiting test. Filters must be stopped before DisconnectAll()
 * takes their connections apart.
 */
#include "FilterTestHelpers.h"

#include "platform/dshow/core/Codes.h"

#include <algorithm>
#include <cstring>

namespace filter_test {

RecordingRenderer::RecordingRenderer(const GUID& majorType) : CBaseRenderer(GUID_NULL), majorType_(majorType)
{}

HRESULT RecordingRenderer::CheckMediaType(const CMediaType* type)
{
    return type->majortype == majorType_ ? S_OK : E_FAIL;
}

HRESULT RecordingRenderer::DoRenderSample(IMediaSample* sample)
{
    RecordedSample recorded;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Copied, because the buffer goes back to its allocator once the sample is released and can be
    // filled again.
    recorded.bytes.assign(data, data + sample->GetActualDataLength());
    sample->GetTime(&recorded.start, &recorded.stop);
    recorded.syncPoint = sample->IsSyncPoint() == S_OK;
    recorded.discontinuity = sample->IsDiscontinuity() == S_OK;
    {
        std::lock_guard lock(lock_);
        samples_.push_back(std::move(recorded));
    }
    changed_.notify_all();
    return S_OK;
}

HRESULT RecordingRenderer::EndOfStream()
{
    {
        std::lock_guard lock(lock_);
        ended_ = true;
    }
    changed_.notify_all();
    return CBaseRenderer::EndOfStream();
}

HRESULT RecordingRenderer::BeginFlush()
{
    {
        std::lock_guard lock(lock_);
        // A flush drops what was recorded and the end flag, so that after a seek a test waits for
        // and sees just the new stream.
        samples_.clear();
        ended_ = false;
    }
    return CBaseRenderer::BeginFlush();
}

std::vector<RecordedSample> RecordingRenderer::Samples()
{
    std::lock_guard lock(lock_);
    return samples_;
}

bool RecordingRenderer::Ended()
{
    std::lock_guard lock(lock_);
    return ended_;
}

// Checks the condition at once and again when a sample or the end arrives, and returns false if
// the limit passes with it still unmet. The condition runs with lock_ held, so it must use its
// arguments and not call Samples() or Ended().
bool RecordingRenderer::WaitFor(const std::function<bool(const std::vector<RecordedSample>&, bool)>& condition,
                                std::chrono::seconds limit)
{
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, limit, [&] { return condition(samples_, ended_); });
}

HandPusher::HandPusher(LONG size) : allocator_(MakeComObject<CMemAllocator>())
{
    ALLOCATOR_PROPERTIES wanted{2, size, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    allocator_->SetProperties(&wanted, &actual);
    allocator_->Commit();
}

HandPusher::~HandPusher()
{
    allocator_->Decommit();
}

// Delivers on the caller's thread and returns what the pin's Receive returned, or the first
// failure before it. The bytes must fit the buffer size given to the constructor.
HRESULT HandPusher::Push(IPin* input, const std::vector<BYTE>& bytes, bool syncPoint, bool discontinuity,
                         const AM_MEDIA_TYPE* newType)
{
    ComPtr<IMemInputPin> memInput;
    HRESULT hr = input->QueryInterface(IMemInputPin::Iid, reinterpret_cast<void**>(memInput.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    ComPtr<IMediaSample> sample;
    hr = allocator_->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, bytes.data(), bytes.size());
    sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
    sample->SetSyncPoint(syncPoint);
    sample->SetDiscontinuity(discontinuity);
    if (newType)
        sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(newType));
    return memInput->Receive(sample.Get());
}

void DisconnectAll(std::initializer_list<IBaseFilter*> filters)
{
    for (IBaseFilter* filter : filters) {
        ComPtr<IEnumPins> pins;
        if (FAILED(filter->EnumPins(pins.GetAddressOf())))
            continue;
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        while (pins->Next(1, pin.ReleaseAndGetAddressOf(), &fetched) == S_OK && fetched == 1) {
            ComPtr<IPin> peer;
            // Disconnect clears one side only, so peer and pin are both told. The peer need not
            // belong to a filter in the list.
            if (SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf())) && peer)
                peer->Disconnect();
            pin->Disconnect();
        }
    }
}

namespace {
class MemoryFramesPin : public FramePushPin {
public:
    MemoryFramesPin(CSource& filter, const CMediaType& type, std::vector<std::vector<BYTE>> frames)
            : FramePushPin(nullptr, filter),
              type_(type),
              frames_(std::move(frames))
    {
        // 40 ms a frame, so three frames last 1,200,000 units. The count is read from frames_, as
        // the parameter has been moved from.
        frameDuration_ = 400000;
        duration_ = stop_ = frameDuration_ * static_cast<REFERENCE_TIME>(frames_.size());
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = type_;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override
    {
        size_t largest = 1;
        for (const auto& frame : frames_)
            largest = std::max(largest, frame.size());
        ALLOCATOR_PROPERTIES wanted{2, static_cast<LONG>(largest), 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(&wanted, &actual);
    }
    HRESULT FillFrame(IMediaSample*, DWORD index, BYTE* buffer, DWORD* size) override
    {
        // The size argument carries the room in the buffer on entry and the bytes used on return.
        // An index past the end, or a frame too large for the buffer, gives S_FALSE and copies
        // nothing.
        if (index >= frames_.size() || frames_[index].size() > *size)
            return S_FALSE;
        std::memcpy(buffer, frames_[index].data(), frames_[index].size());
        *size = static_cast<DWORD>(frames_[index].size());
        return S_OK;
    }
    bool IsReady() override { return true; }

private:
    CMediaType type_;
    std::vector<std::vector<BYTE>> frames_;
};
}

MemoryFramesSource::MemoryFramesSource(const CMediaType& type, std::vector<std::vector<BYTE>> frames)
        : CSource(GUID_NULL)
{
    AddPin(std::make_unique<MemoryFramesPin>(*this, type, std::move(frames)));
}

ComPtr<IPin> FindPinOf(IBaseFilter* filter, const wchar_t* name)
{
    ComPtr<IPin> pin;
    // The result code is dropped, so a failed search shows only as a null pointer.
    filter->FindPin(name, pin.GetAddressOf());
    return pin;
}

} // namespace filter_test
