#include "Lumaro/graph/sources/AviSplitter.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {
constexpr GUID kRgb4Subtype = MakeGuid("E436EB79-524F-11CE-9F53-0020AF0BA770");
constexpr GUID kRgb8Subtype = MakeGuid("E436EB7A-524F-11CE-9F53-0020AF0BA770");
// Stream numbers are two characters of a chunk identifier.
constexpr std::size_t kMaxPinnedStreams = 100;
constexpr std::size_t kVideoInfoHead = 48;
constexpr std::size_t kBitmapHeaderSize = 40;
constexpr std::size_t kWaveFormatSize = 18;
constexpr std::size_t kDvInfoSize = 32;
constexpr ULONG kDefaultSampleSize = 1048576;

template <class T>
void WriteAt(std::vector<BYTE>& bytes, std::size_t offset, T value)
{
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

ULONG ClampSize(std::uint64_t size)
{
    return static_cast<ULONG>(std::min<std::uint64_t>(size, std::numeric_limits<LONG>::max()));
}

ULONG SuggestedOr(const AviStream& stream, std::uint64_t fallback)
{
    const std::uint64_t suggested = stream.header.dwSuggestedBufferSize;
    return ClampSize(suggested ? suggested * 3 / 2 : fallback);
}

GUID RgbSubtype(WORD bitCount)
{
    switch (bitCount) {
    case 1:
        return MEDIASUBTYPE_RGB1;
    case 4:
        return kRgb4Subtype;
    case 8:
        return kRgb8Subtype;
    case 16:
        return MEDIASUBTYPE_RGB565;
    case 24:
        return MEDIASUBTYPE_RGB24;
    case 32:
        return MEDIASUBTYPE_RGB32;
    default:
        return GUID_NULL;
    }
}

bool VideoType(const AviStream& stream, CMediaType& type)
{
    std::vector<BYTE> bitmap = stream.format;
    if (bitmap.size() < kBitmapHeaderSize)
        bitmap.resize(kBitmapHeaderSize);
    const DWORD compression = ReadField<DWORD>(bitmap, 16);
    const WORD bitCount = ReadField<WORD>(bitmap, 14);
    type.SetType(MEDIATYPE_Video);
    type.SetSubtype(compression == 0 || compression == 3 ? RgbSubtype(bitCount) : SubtypeFromCode(compression));
    type.SetFormatType(FORMAT_VideoInfo);
    std::vector<BYTE> block(kVideoInfoHead + bitmap.size());
    std::memcpy(block.data() + kVideoInfoHead, bitmap.data(), bitmap.size());
    REFERENCE_TIME perFrame = 0;
    if (stream.header.dwRate != 0)
        perFrame =
            static_cast<REFERENCE_TIME>(std::uint64_t{stream.header.dwScale} * 10000000ULL / stream.header.dwRate);
    WriteAt<REFERENCE_TIME>(block, 40, perFrame);
    if (!stream.index.empty() && perFrame > 0) {
        std::uint64_t total = 0;
        for (const auto& entry : stream.index)
            total += entry.size;
        const std::uint64_t perEntryBits = total * 8 / stream.index.size();
        WriteAt<DWORD>(block, 32,
                       static_cast<DWORD>(perEntryBits * 10000000ULL / static_cast<std::uint64_t>(perFrame)));
    }
    if (!type.SetFormat(block.data(), static_cast<ULONG>(block.size())))
        return false;
    const std::uint64_t width =
        static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(ReadField<LONG>(bitmap, 4))));
    const std::uint64_t height =
        static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(ReadField<LONG>(bitmap, 8))));
    type.SetSampleSize(SuggestedOr(stream, width * height * 4));
    type.SetVariableSize();
    return true;
}

bool AudioType(const AviStream& stream, CMediaType& type)
{
    if (stream.BlockAlign() == 0)
        return false;
    std::vector<BYTE> wave = stream.format;
    const bool shortForm = wave.size() == 16;
    if (wave.size() < kWaveFormatSize)
        wave.resize(kWaveFormatSize);
    const WORD tag = ReadField<WORD>(wave, 0);
    const WORD channels = ReadField<WORD>(wave, 2);
    const DWORD sampleRate = ReadField<DWORD>(wave, 4);
    if (shortForm)
        WriteAt<WORD>(wave, 16, 0);
    // cbSize never claims more than the format holds.
    const WORD extra = ReadField<WORD>(wave, 16);
    WriteAt<WORD>(wave, 16, static_cast<WORD>(std::min<std::size_t>(extra, wave.size() - kWaveFormatSize)));
    if (tag == 1)
        WriteAt<WORD>(wave, 12, static_cast<WORD>(ReadField<WORD>(wave, 14) * channels / 8));
    type.SetType(MEDIATYPE_Audio);
    type.SetSubtype(tag == WAVE_FORMAT_EXTENSIBLE ? MEDIASUBTYPE_PCM : SubtypeFromCode(tag));
    type.SetFormatType(FORMAT_WaveFormatEx);
    if (!type.SetFormat(wave.data(), static_cast<ULONG>(wave.size())))
        return false;
    type.SetSampleSize(SuggestedOr(stream, std::uint64_t{channels} * sampleRate * 4));
    return true;
}

bool TextType(const AviStream& stream, CMediaType& type)
{
    type.SetType(MEDIATYPE_Text);
    type.SetSubtype(GUID_NULL);
    type.SetFormatType(FORMAT_None);
    type.SetSampleSize(SuggestedOr(stream, kDefaultSampleSize));
    return true;
}

bool InterleavedType(const AviStream& stream, CMediaType& type)
{
    std::vector<BYTE> info = stream.format;
    if (info.size() < kDvInfoSize)
        info.resize(kDvInfoSize);
    type.SetType(MEDIATYPE_Interleaved);
    type.SetSubtype(SubtypeFromCode(stream.header.fccHandler));
    type.SetFormatType(FORMAT_DvInfo);
    if (!type.SetFormat(info.data(), static_cast<ULONG>(info.size())))
        return false;
    type.SetSampleSize(SuggestedOr(stream, kDefaultSampleSize));
    return true;
}

bool IsSingleEntryText(const AviStream& stream)
{
    return stream.header.fccType == MakeFourcc("txts") && stream.index.size() == 1;
}
}

AviSplitter::AviSplitter() : SplitterBase(Clsid), timeFormat_(TIME_FORMAT_MEDIA_TIME)
{}

AviSplitter::~AviSplitter()
{
    EndReaderThread();
}

HRESULT AviSplitter::CreateOutputPins(IAsyncReader* reader)
{
    if (!reader)
        return E_POINTER;
    parser_.reset();
    cursors_.clear();
    pendingDiscontinuity_.clear();
    HRESULT hr = S_OK;
    auto parser = std::make_unique<RiffParser>(reader, &hr);
    if (FAILED(hr))
        return hr;
    parser_ = std::move(parser);
    currentPosition_ = 0;
    pendingStart_ = 0;
    SetDuration(parser_->Duration());
    const auto& streams = parser_->Streams();
    const bool anyIndex = parser_->HasIndex();
    bool anyPin = false;
    for (std::size_t s = 0; s < streams.size() && s < kMaxPinnedStreams; ++s) {
        const AviStream& stream = *streams[s];
        if (anyIndex && stream.index.empty())
            continue;
        CMediaType type;
        const char* word = nullptr;
        bool made = false;
        switch (stream.header.fccType) {
        case MakeFourcc("vids"):
            word = "Video";
            made = VideoType(stream, type);
            break;
        case MakeFourcc("auds"):
            word = "Audio";
            made = AudioType(stream, type);
            break;
        case MakeFourcc("txts"):
            word = "Text";
            made = TextType(stream, type);
            break;
        case MakeFourcc("iavs"):
            word = "Interleaved";
            made = InterleavedType(stream, type);
            break;
        default:
            break;
        }
        if (!made)
            continue;
        const std::string label = stream.name.empty() ? word : stream.name;
        std::wstring name(label.begin(), label.end());
        name += L" " + std::to_wstring(s);
        std::vector<CMediaType> types{type};
        hr = AddOutputPin(static_cast<DWORD>(s),
                          std::make_unique<SplitterOutputPin>(*this, FilterLock(), name, std::move(types), 1));
        if (FAILED(hr))
            return hr;
        anyPin = true;
    }
    cursors_.assign(streams.size(), 0);
    pendingDiscontinuity_.assign(streams.size(), false);
    return anyPin ? S_OK : E_FAIL;
}

void AviSplitter::SeekTo(REFERENCE_TIME start)
{
    std::fill(cursors_.begin(), cursors_.end(), 0);
    std::fill(pendingDiscontinuity_.begin(), pendingDiscontinuity_.end(), false);
    parser_->Seek(0);
    if (start <= 0)
        return;
    const auto& streams = parser_->Streams();
    std::uint64_t restart = std::numeric_limits<std::uint64_t>::max();
    for (const auto& stream : streams) {
        if (IsSingleEntryText(*stream))
            continue;
        if (stream->index.empty()) {
            restart = std::min(restart, static_cast<std::uint64_t>(parser_->AvailableLength()));
            continue;
        }
        std::size_t n = stream->EntryAt(start);
        while (n > 0 && !stream->index[n].IsKey())
            --n;
        restart = std::min(restart, stream->index[n].offset);
    }
    for (std::size_t s = 0; s < streams.size(); ++s) {
        const auto& index = streams[s]->index;
        const auto first =
            std::find_if(index.begin(), index.end(), [&](const AviIndexEntry& e) { return e.offset >= restart; });
        cursors_[s] = first == index.end() ? 0 : static_cast<std::size_t>(first - index.begin());
    }
}

std::unique_ptr<MediaPacket> AviSplitter::ReadEntry(std::size_t s, bool* readFailed)
{
    const AviStream& stream = *parser_->Streams()[s];
    const std::size_t n = cursors_[s];
    const AviIndexEntry& entry = stream.index[n];
    const std::uint64_t fileLength = static_cast<std::uint64_t>(parser_->AvailableLength());
    const std::uint64_t headerSize = entry.HasHeader() ? 8 : 0;
    if (entry.offset > fileLength || headerSize + entry.size > fileLength - entry.offset)
        return nullptr;
    parser_->Seek(static_cast<LONGLONG>(entry.offset));
    std::uint32_t size = entry.size;
    if (entry.HasHeader()) {
        DWORD id = 0;
        DWORD chunkSize = 0;
        if (parser_->Read(&id, 4) != S_OK || id == 0 || RiffParser::StreamNumberOf(id) != static_cast<int>(s)
            || parser_->Read(&chunkSize, 4) != S_OK)
            return nullptr;
        const std::uint64_t next = n + 1 < stream.index.size() ? stream.index[n + 1].Position() : stream.length;
        if (stream.Rounded(chunkSize) != next - entry.Position() || chunkSize > fileLength - entry.offset - 8)
            return nullptr;
        size = chunkSize;
    }
    auto packet = std::make_unique<MediaPacket>();
    packet->stream = static_cast<DWORD>(s);
    packet->syncPoint = entry.IsKey();
    packet->discontinuity = pendingDiscontinuity_[s];
    packet->start = stream.EntryTime(n);
    packet->stop = stream.EntryTime(n + 1);
    packet->data.resize(size);
    if (parser_->Read(packet->data.data(), size) != S_OK) {
        *readFailed = true;
        return nullptr;
    }
    return packet;
}

bool AviSplitter::DeliverSegment()
{
    const auto& streams = parser_->Streams();
    while (!ReaderRequestPending()) {
        std::size_t chosen = streams.size();
        for (std::size_t s = 0; s < streams.size(); ++s) {
            const auto& index = streams[s]->index;
            if (cursors_[s] >= index.size())
                continue;
            if (IsSingleEntryText(*streams[s])) {
                chosen = s;
                break;
            }
            if (chosen == streams.size() || index[cursors_[s]].offset < streams[chosen]->index[cursors_[chosen]].offset)
                chosen = s;
        }
        if (chosen == streams.size())
            break;
        bool readFailed = false;
        std::unique_ptr<MediaPacket> packet = ReadEntry(chosen, &readFailed);
        if (readFailed)
            break;
        ++cursors_[chosen];
        if (!packet) {
            pendingDiscontinuity_[chosen] = true;
            continue;
        }
        pendingDiscontinuity_[chosen] = false;
        if (FAILED(RoutePacket(std::move(packet))))
            break;
    }
    return true;
}

const AviStream* AviSplitter::FirstVideo() const
{
    if (!parser_)
        return nullptr;
    for (const auto& stream : parser_->Streams()) {
        if (stream->header.fccType == MakeFourcc("vids"))
            return stream.get();
    }
    return nullptr;
}

LONGLONG AviSplitter::ToFrames(LONGLONG time) const
{
    const AviStream* video = FirstVideo();
    return video ? static_cast<LONGLONG>(video->EntryAt(time)) : 0;
}

HRESULT AviSplitter::ApplyPositions(const void* caller, LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                    DWORD stopFlags)
{
    if (timeFormat_ != TIME_FORMAT_FRAME)
        return SplitterBase::ApplyPositions(caller, current, currentFlags, stop, stopFlags);
    const DWORD currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    LONGLONG currentFrame = 0;
    LONGLONG stopFrame = 0;
    {
        CriticalSectionLock lock(FilterLock());
        currentFrame = ToFrames(currentPosition_);
        stopFrame = ToFrames(stopPosition_);
    }
    LONGLONG newCurrent = currentFrame;
    if (current && currentMode == AM_SEEKING_AbsolutePositioning)
        newCurrent = *current;
    else if (current && currentMode != AM_SEEKING_NoPositioning)
        newCurrent = currentFrame + *current;
    LONGLONG newStop = stopFrame;
    if (stop && stopMode == AM_SEEKING_AbsolutePositioning)
        newStop = *stop;
    else if (stop && stopMode == AM_SEEKING_RelativePositioning)
        newStop = stopFrame + *stop;
    else if (stop && stopMode == AM_SEEKING_IncrementalPositioning)
        newStop = newCurrent + *stop;
    LONGLONG currentTime = 0;
    LONGLONG stopTime = 0;
    HRESULT hr = ConvertTimeFormat(&currentTime, &TIME_FORMAT_MEDIA_TIME, newCurrent, &TIME_FORMAT_FRAME);
    if (FAILED(hr))
        return hr;
    // A stop at the frame count is the end of the stream.
    const AviStream* video = FirstVideo();
    if (video && newStop == static_cast<LONGLONG>(video->index.size()))
        stopTime = video->EntryTime(video->index.size());
    else if (FAILED(hr = ConvertTimeFormat(&stopTime, &TIME_FORMAT_MEDIA_TIME, newStop, &TIME_FORMAT_FRAME)))
        return hr;
    if (current)
        *current = currentTime;
    if (stop)
        *stop = stopTime;
    return SplitterBase::ApplyPositions(
        caller, current ? current : &currentTime, current ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning,
        stop ? stop : &stopTime, stop ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning);
}

HRESULT AviSplitter::IsFormatSupported(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME || *format == TIME_FORMAT_FRAME ? S_OK : S_FALSE;
}

HRESULT AviSplitter::QueryPreferredFormat(GUID* format)
{
    return GetTimeFormat(format);
}

HRESULT AviSplitter::GetTimeFormat(GUID* format)
{
    if (!format)
        return E_POINTER;
    *format = timeFormat_;
    return S_OK;
}

HRESULT AviSplitter::IsUsingTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return *format == timeFormat_ ? S_OK : S_FALSE;
}

HRESULT AviSplitter::SetTimeFormat(const GUID* format)
{
    if (IsFormatSupported(format) != S_OK)
        return E_FAIL;
    CriticalSectionLock lock(FilterLock());
    timeFormat_ = *format;
    return S_OK;
}

HRESULT AviSplitter::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    if (!parser_)
        return VFW_E_NOT_CONNECTED;
    if (timeFormat_ != TIME_FORMAT_FRAME)
        return SplitterBase::GetDuration(duration);
    const AviStream* video = FirstVideo();
    if (!video)
        return E_UNEXPECTED;
    *duration = static_cast<LONGLONG>(video->index.size());
    return S_OK;
}

HRESULT AviSplitter::GetStopPosition(LONGLONG* stop)
{
    return GetDuration(stop);
}

HRESULT AviSplitter::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    const HRESULT hr = SplitterBase::GetPositions(current, stop);
    if (FAILED(hr) || timeFormat_ != TIME_FORMAT_FRAME)
        return hr;
    if (current)
        *current = ToFrames(*current);
    if (stop)
        *stop = ToFrames(*stop);
    return S_OK;
}

HRESULT AviSplitter::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                       const GUID* sourceFormat)
{
    if (!target)
        return E_POINTER;
    const GUID to = targetFormat ? *targetFormat : timeFormat_;
    const GUID from = sourceFormat ? *sourceFormat : timeFormat_;
    if (to == from) {
        *target = source;
        return S_OK;
    }
    const AviStream* video = FirstVideo();
    if (!video)
        return E_FAIL;
    if (from == TIME_FORMAT_MEDIA_TIME && to == TIME_FORMAT_FRAME) {
        *target = static_cast<LONGLONG>(video->EntryAt(source));
        return S_OK;
    }
    if (from == TIME_FORMAT_FRAME && to == TIME_FORMAT_MEDIA_TIME) {
        if (source < 0 || static_cast<std::uint64_t>(source) >= video->index.size())
            return E_FAIL;
        *target = video->EntryTime(static_cast<std::size_t>(source));
        return S_OK;
    }
    return E_FAIL;
}

ComPtr<AviSplitter> CreateAviSplitter(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<AviSplitter>(outer, hr);
}
