/*
 * Turns a pulled RIFF/WAVE byte stream into timed audio samples. Connecting the input pin parses
 * the layout and passes it with the reader to the output pin's SetStream, which derives the media
 * type and duration from it. While streaming, FillBuffer reads from next_, stamps the sample and
 * moves next_ on; a seek moves next_ back or forth through ChangeStart. The pin's stream state is
 * shared by the worker and its callers, so seekingLock_ guards it.
 */
#include "platform/dshow/installed/WaveParser.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"

#include <algorithm>

namespace {

constexpr REFERENCE_TIME kParserUnitsPerSecond = 10000000;
constexpr LONG kLargestDelivery = 256 * 1024;

GUID SubtypeOfFormat(const std::vector<BYTE>& bytes)
{
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(bytes.data());
    // The tag alone is not enough: a chunk too short to hold SubFormat takes its subtype from the
    // tag instead.
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && bytes.size() >= sizeof(WAVEFORMATEXTENSIBLE))
        return reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(bytes.data())->SubFormat;
    return SubtypeFromCode(format->wFormatTag);
}

} // namespace

WaveParserInputPin::WaveParserInputPin(WaveParser& parser, CriticalSection& lock)
        : CBasePin(parser, lock, L"input pin", PINDIR_INPUT),
          parser_(parser)
{}

HRESULT WaveParserInputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    const bool wave = type->subtype == MEDIASUBTYPE_WAVE || type->subtype == GUID_NULL;
    return type->majortype == MEDIATYPE_Stream && wave ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT WaveParserInputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    // Only a probe, released on return; CompleteConnect queries for the reader it keeps.
    ComPtr<IAsyncReader> reader;
    return SUCCEEDED(pin->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf())))
        ? S_OK
        : VFW_E_NO_TRANSPORT;
}

HRESULT WaveParserInputPin::CompleteConnect(IPin* receivePin)
{
    ComPtr<IAsyncReader> reader;
    HRESULT hr = receivePin->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf()));
    if (FAILED(hr))
        return VFW_E_NO_TRANSPORT;
    LONGLONG total = 0;
    LONGLONG available = 0;
    hr = reader->Length(&total, &available);
    if (FAILED(hr))
        return hr;
    RiffWaveLayout layout;
    IAsyncReader* source = reader.Get();
    hr = ReadRiffWaveLayout(
        [source](LONGLONG position, LONG length, BYTE* buffer) { return source->SyncRead(position, length, buffer); },
        total, layout);
    if (FAILED(hr))
        return hr;
    // Reached only with a parsed layout, so a refused stream never gets to the output pin.
    parser_.Output().SetStream(std::move(reader), layout);
    return CBasePin::CompleteConnect(receivePin);
}

HRESULT WaveParserInputPin::BreakConnect()
{
    parser_.Output().SetStream(nullptr, {});
    return CBasePin::BreakConnect();
}

WaveParserOutputPin::WaveParserOutputPin(WaveParser& parser)
        : CSourceStream(parser, L"output"),
          CSourceSeeking(seekingSection_)
{}

HRESULT WaveParserOutputPin::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IMediaSeeking::Iid) {
        *object = static_cast<IMediaSeeking*>(this);
        // The reference is counted by CSourceStream, the same count that the overridden Release
        // gives back.
        AddRef();
        return S_OK;
    }
    return CSourceStream::QueryInterface(riid, object);
}

void WaveParserOutputPin::SetStream(ComPtr<IAsyncReader> reader, const RiffWaveLayout& layout)
{
    CriticalSectionLock lock(seekingLock_);
    reader_ = std::move(reader);
    layout_ = layout;
    // Everything is reset before the early return, so without a stream the type is invalid and the
    // duration zero.
    type_ = CMediaType();
    next_ = 0;
    start_ = 0;
    duration_ = stop_ = 0;
    if (!reader_ || layout_.format.empty())
        return;
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(layout_.format.data());
    type_ = CMediaType(MEDIATYPE_Audio);
    type_.SetSubtype(SubtypeOfFormat(layout_.format));
    type_.SetFormatType(FORMAT_WaveFormatEx);
    type_.SetSampleSize(format->nBlockAlign);
    type_.SetFormat(layout_.format.data(), static_cast<ULONG>(layout_.format.size()));
    // Comes after layout_ is set, because OffsetToTime takes the byte rate from it.
    duration_ = stop_ = OffsetToTime(layout_.dataLength);
}

REFERENCE_TIME WaveParserOutputPin::OffsetToTime(LONGLONG offset) const
{
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(layout_.format.data());
    const LONGLONG rate = format->nAvgBytesPerSec;
    // Whole seconds and the remainder are scaled apart so that large offsets do not overflow. At
    // 176400 bytes per second, offset 441000 gives 20000000 for two seconds plus 88200 * 10000000
    // / 176400 = 5000000, together 2.5 seconds.
    return offset / rate * kParserUnitsPerSecond + offset % rate * kParserUnitsPerSecond / rate;
}

// The block at or before the time, within the data.
LONGLONG WaveParserOutputPin::TimeToOffset(REFERENCE_TIME time) const
{
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(layout_.format.data());
    const double bytes = static_cast<double>(std::max<REFERENCE_TIME>(time, 0)) * format->nAvgBytesPerSec
        / static_cast<double>(kParserUnitsPerSecond);
    // Limited while still a double, so a huge time cannot overflow the cast. At 176400 bytes per
    // second and 4-byte blocks, time 12345 gives 217.77, cut to 217 and then to block start 216.
    const auto offset = static_cast<LONGLONG>(std::min(bytes, static_cast<double>(layout_.dataLength)));
    return offset - offset % format->nBlockAlign;
}

HRESULT WaveParserOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    CriticalSectionLock lock(seekingLock_);
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !type_.IsValid())
        return VFW_S_NO_MORE_ITEMS;
    *type = type_;
    return S_OK;
}

HRESULT WaveParserOutputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    CriticalSectionLock lock(seekingLock_);
    return type_.IsValid() && *type == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT WaveParserOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return E_POINTER;
    LONG size = 0;
    {
        // The lock covers only the reading of the format; the allocator is called without it.
        CriticalSectionLock lock(seekingLock_);
        if (layout_.format.empty())
            return VFW_E_NOT_CONNECTED;
        const auto* format = reinterpret_cast<const WAVEFORMATEX*>(layout_.format.data());
        const LONG block = format->nBlockAlign;
        const LONG tenth = static_cast<LONG>(std::min<DWORD>(format->nAvgBytesPerSec / 10, kLargestDelivery));
        // Rounded down to whole blocks, but never below one. At 44100 bytes per second with 4-byte
        // blocks, a tenth is 4410 and the size 4408.
        size = std::max(tenth - tenth % block, block);
    }
    ALLOCATOR_PROPERTIES wanted{std::max<LONG>(request->cBuffers, 4), std::max(request->cbBuffer, size),
                                std::max<LONG>(request->cbAlign, 1), 0};
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    // The allocator may grant less than was asked; anything that holds our own size will do, even
    // if the request wanted more.
    return actual.cbBuffer < size ? E_FAIL : S_OK;
}

HRESULT WaveParserOutputPin::OnThreadStartPlay()
{
    CriticalSectionLock lock(seekingLock_);
    discontinuity_ = true;
    return DeliverNewSegment(start_, stop_, rate_);
}

HRESULT WaveParserOutputPin::FillBuffer(IMediaSample* sample)
{
    ComPtr<IAsyncReader> reader;
    LONGLONG offset = 0;
    LONGLONG end = 0;
    WORD block = 1;
    REFERENCE_TIME segmentStart = 0;
    double rate = 1.0;
    {
        // Takes a snapshot, so the read below runs without the lock and the local reference keeps
        // the reader alive if SetStream replaces it meanwhile.
        CriticalSectionLock lock(seekingLock_);
        if (!reader_)
            return S_FALSE;
        reader = reader_;
        offset = next_;
        // A stop at the end uses the data length itself, since TimeToOffset would drop a trailing
        // partial block.
        end = stop_ >= duration_ ? layout_.dataLength : TimeToOffset(stop_);
        block = reinterpret_cast<const WAVEFORMATEX*>(layout_.format.data())->nBlockAlign;
        segmentStart = start_;
        rate = rate_;
    }
    // S_FALSE tells the streaming loop that the stream has ended.
    if (offset >= end)
        return S_FALSE;
    BYTE* buffer = nullptr;
    HRESULT hr = sample->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    const LONG room = sample->GetSize();
    // Whole blocks, except perhaps at the end of the data. A buffer smaller than one block leaves
    // a length of zero, which fails below.
    const auto length = static_cast<LONG>(std::min<LONGLONG>(end - offset, room - room % block));
    if (length <= 0)
        return E_FAIL;
    hr = reader->SyncRead(layout_.dataOffset + offset, length, buffer);
    if (FAILED(hr))
        return hr;
    // SyncRead succeeds with S_FALSE when it gets fewer bytes than asked; that ends the stream
    // too.
    if (hr != S_OK)
        return S_FALSE;
    sample->SetActualDataLength(length);
    REFERENCE_TIME first = 0;
    REFERENCE_TIME last = 0;
    {
        CriticalSectionLock lock(seekingLock_);
        // Times count from the segment start and shrink with the rate: data at 3 s, with start 1 s
        // and rate 2, is stamped 1 s. After a seek into the middle of a block the first time is
        // slightly negative.
        first = static_cast<REFERENCE_TIME>((OffsetToTime(offset) - segmentStart) / rate);
        last = static_cast<REFERENCE_TIME>((OffsetToTime(offset + length) - segmentStart) / rate);
        next_ = offset + length;
        sample->SetDiscontinuity(discontinuity_);
        discontinuity_ = false;
    }
    sample->SetTime(&first, &last);
    sample->SetSyncPoint(TRUE);
    return S_OK;
}

// Call without seekingLock_ held: the worker needs it in FillBuffer, and CMD_STOP waits for the
// worker.
void WaveParserOutputPin::Restart()
{
    // Flush first: it frees the thread from a renderer's wait; then stop it, move, and
    // start it again, which sends the new segment.
    DeliverBeginFlush();
    CallWorker(CMD_STOP);
    DeliverEndFlush();
    {
        // Moved only once the worker has stopped, as a FillBuffer still running would overwrite
        // next_ with its own position.
        CriticalSectionLock lock(seekingLock_);
        next_ = TimeToOffset(start_);
    }
    CallWorker(CMD_RUN);
}

HRESULT WaveParserOutputPin::ChangeStart()
{
    if (ThreadExists()) {
        Restart();
        return S_OK;
    }
    // With no thread there is nothing to flush; the format check is needed because TimeToOffset
    // reads the format.
    CriticalSectionLock lock(seekingLock_);
    if (!layout_.format.empty())
        next_ = TimeToOffset(start_);
    return S_OK;
}

HRESULT WaveParserOutputPin::ChangeRate()
{
    // The rate shapes the segment and the sample times, so a running thread must announce it anew;
    // otherwise OnThreadStartPlay picks it up.
    if (ThreadExists())
        Restart();
    return S_OK;
}

WaveParser::WaveParser() : CSource(Clsid)
{
    input_ = std::make_unique<WaveParserInputPin>(*this, sourceLock_);
    auto output = std::make_unique<WaveParserOutputPin>(*this);
    // A plain pointer, taken before AddPin receives the ownership.
    output_ = output.get();
    AddPin(std::move(output));
}

CBasePin* WaveParser::GetPin(int index)
{
    if (index == 0)
        return input_.get();
    // CSource holds only the output pin, so its pin 0 is this filter's pin 1.
    return index == 1 ? CSource::GetPin(0) : nullptr;
}
