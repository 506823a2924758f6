#include "platform/media/WmReader.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/installed/AsyncFileSource.h"
#include "platform/dshow/installed/AsyncReaderInput.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/dshow/installed/HttpStreamReader.h"
#include "platform/dshow/installed/ReaderProtocol.h"
#include "platform/media/WmOutputProps.h"
#include "platform/media/WmSampleData.h"
#include "platform/mediafile/FfmpegLibrary.h"
#include "platform/mediafile/MediaInput.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cstring>

HRESULT WMCreateReader(IUnknown* certificate, DWORD rights, IWMReader** reader)
{
    if (!reader)
        return E_POINTER;
    *reader = nullptr;
    if (certificate || rights != WMT_RIGHT_PLAYBACK)
        return E_INVALIDARG;
    ComPtr<WmReader> created = MakeComObject<WmReader>();
    if (!created)
        return E_OUTOFMEMORY;
    *reader = created.Detach();
    return S_OK;
}

WmReader::~WmReader()
{
    abort_ = true;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    JoinThread();
}

void WmReader::JoinThread()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void WmReader::Report(WMT_STATUS status, HRESULT hr)
{
    ComPtr<IWMReaderCallback> callback;
    void* context;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
        context = openContext_;
    }
    if (callback)
        callback->OnStatus(status, hr, WMT_TYPE_DWORD, nullptr, context);
}

WmReaderOutput* WmReader::OutputOf(DWORD output)
{
    return output < outputs_.size() ? outputs_[output].get() : nullptr;
}

HRESULT WmReader::Open(LPCWSTR url, IWMReaderCallback* callback, void* context)
{
    if (!url || !callback)
        return E_POINTER;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Closed)
            return E_UNEXPECTED;
        state_ = State::Opening;
    }
    // A failed open's thread may still be reporting.
    JoinThread();
    std::lock_guard lock(mutex_);
    callback_ = callback;
    advancedCallback_.Reset();
    callback->QueryInterface(IWMReaderCallbackAdvanced::Iid,
                             reinterpret_cast<void**>(advancedCallback_.GetAddressOf()));
    openContext_ = context;
    abort_ = false;
    network_ = false;
    protocol_ = L"file";
    thread_ = std::thread([this, name = std::wstring(url)] { OpenOnThread(name); });
    return S_OK;
}

void WmReader::OpenOnThread(std::wstring url)
{
    HRESULT hr = LoadFfmpeg();
    if (SUCCEEDED(hr)) {
        if (const wchar_t* protocol = NetworkProtocolOf(url)) {
            protocol_ = protocol;
            network_ = true;
            Report(WMT_LOCATING, S_OK);
            hr = OpenNetwork(WideToUtf8(url));
        } else {
            hr = OpenLocal(url);
        }
    }
    if (SUCCEEDED(hr)) {
        startOperation_();
        if (Ffmpeg().avformat_find_stream_info(format_.get(), nullptr) < 0)
            hr = VFW_E_UNSUPPORTED_STREAM;
    }
    if (SUCCEEDED(hr)) {
        std::lock_guard lock(outputsMutex_);
        header_ = MediaHeaderAttributes(*format_);
        for (unsigned index = 0; index < format_->nb_streams; ++index) {
            if (auto output = WmReaderOutput::Create(*format_->streams[index]))
                outputs_.push_back(std::move(output));
        }
        allocateForOutput_.assign(outputs_.size(), false);
    }
    {
        std::lock_guard lock(mutex_);
        state_ = SUCCEEDED(hr) ? State::Open : State::Closed;
    }
    opened_ = SUCCEEDED(hr);
    Report(WMT_OPENED, hr);
}

HRESULT WmReader::OpenNetwork(const std::string& url)
{
    auto reader = std::make_shared<HttpStreamReader>(url, FfmpegDemultiplexer::kDefaultReadTimeout, abort_);
    http_ = reader;
    HRESULT hr = reader->Open();
    if (FAILED(hr))
        return hr;
    hr = OpenMediaReader(url, reader->Reader(), &io_, &format_);
    if (FAILED(hr))
        return hr;
    input_ = reader;
    startOperation_ = [pointer = reader.get()] { pointer->StartOperation(); };
    return S_OK;
}

HRESULT WmReader::OpenLocal(const std::wstring& path)
{
    // A regular file only, read through our own descriptor.
    ComPtr<AsyncFileSource> file = MakeComObject<AsyncFileSource>();
    if (!file)
        return E_OUTOFMEMORY;
    HRESULT hr = file->Load(path.c_str(), nullptr);
    if (FAILED(hr))
        return hr;
    localSize_ = file->Size();
    ComPtr<IAsyncReader> reader;
    hr = file->GetPin(0)->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    auto input = std::make_shared<AsyncReaderInput>(reader.Get(), FfmpegDemultiplexer::kDefaultReadTimeout);
    input->StartOperation();
    hr = OpenMediaReader(WideToUtf8(path), input->Reader(), &io_, &format_);
    if (FAILED(hr))
        return hr;
    input_ = input;
    startOperation_ = [pointer = input.get()] { pointer->StartOperation(); };
    return S_OK;
}

HRESULT WmReader::Close()
{
    abort_ = true;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    JoinThread();
    {
        std::lock_guard lock(outputsMutex_);
        outputs_.clear();
        allocateForOutput_.clear();
        header_ = MediaHeaderAttributes();
        format_.reset();
        io_.reset();
        input_.reset();
        http_.reset();
        startOperation_ = nullptr;
    }
    opened_ = false;
    Report(WMT_CLOSED, S_OK);
    std::lock_guard lock(mutex_);
    state_ = State::Closed;
    callback_.Reset();
    advancedCallback_.Reset();
    return S_OK;
}

HRESULT WmReader::GetOutputCount(DWORD* outputs)
{
    if (!outputs)
        return E_POINTER;
    std::lock_guard lock(outputsMutex_);
    *outputs = static_cast<DWORD>(outputs_.size());
    return S_OK;
}

HRESULT WmReader::SetOutputProps(DWORD output, IWMOutputMediaProps* props)
{
    CMediaType type;
    HRESULT hr = WmOutputProps::TypeOf(props, &type);
    if (FAILED(hr))
        return hr;
    std::lock_guard lock(outputsMutex_);
    WmReaderOutput* target = OutputOf(output);
    return target ? target->Select(type) : E_INVALIDARG;
}

HRESULT WmReader::TryOutputProps(DWORD output, IWMOutputMediaProps* props)
{
    CMediaType type;
    HRESULT hr = WmOutputProps::TypeOf(props, &type);
    if (FAILED(hr))
        return hr;
    std::lock_guard lock(outputsMutex_);
    WmReaderOutput* target = OutputOf(output);
    return target && target->FindFormat(type) >= 0 ? S_OK : E_INVALIDARG;
}

HRESULT WmReader::GetOutputFormatCount(DWORD output, DWORD* formats)
{
    if (!formats)
        return E_POINTER;
    std::lock_guard lock(outputsMutex_);
    WmReaderOutput* target = OutputOf(output);
    if (!target)
        return E_INVALIDARG;
    *formats = static_cast<DWORD>(target->Formats().size());
    return S_OK;
}

HRESULT WmReader::GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props)
{
    if (!props)
        return E_POINTER;
    *props = nullptr;
    std::lock_guard lock(outputsMutex_);
    WmReaderOutput* target = OutputOf(output);
    if (!target || format >= target->Formats().size())
        return E_INVALIDARG;
    ComPtr<WmOutputProps> made = MakeComObject<WmOutputProps>(target->Formats()[format]);
    if (!made)
        return E_OUTOFMEMORY;
    *props = made.Detach();
    return S_OK;
}

HRESULT WmReader::Start(QWORD start, QWORD, float rate, void* context)
{
    if (rate != 1.0f)
        return E_INVALIDARG;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Open && state_ != State::Running)
            return E_UNEXPECTED;
        stopping_ = true;
    }
    wake_.notify_all();
    JoinThread();
    std::lock_guard lock(mutex_);
    stopping_ = false;
    state_ = State::Running;
    startContext_ = context;
    deliverTime_ = start;
    timeReported_ = true;
    thread_ = std::thread([this, start] { DeliverOnThread(start); });
    return S_OK;
}

HRESULT WmReader::Stop()
{
    bool running;
    {
        std::lock_guard lock(mutex_);
        running = state_ == State::Running && !stopping_;
        stopping_ = true;
    }
    wake_.notify_all();
    // A running delivery reports the stop when it has ended.
    if (!running)
        Report(WMT_STOPPED, S_OK);
    return S_OK;
}

void WmReader::DeliverOnThread(QWORD start)
{
    {
        std::lock_guard lock(outputsMutex_);
        startOperation_();
        Ffmpeg().av_seek_frame(format_.get(), -1, static_cast<std::int64_t>(start / 10), AVSEEK_FLAG_BACKWARD);
        for (auto& output : outputs_)
            output->Reset();
    }
    Report(WMT_STARTED, S_OK);
    const auto began = std::chrono::steady_clock::now();
    std::vector<bool> delivered(outputs_.size(), false);
    std::vector<std::pair<DWORD, WmDecodedSample>> samples;
    bool more = true;
    while (more) {
        samples.clear();
        more = DecodeNext(samples);
        for (const auto& [output, sample] : samples) {
            // A seek lands on the key frame before the start: what ends before it is left out.
            if (sample.time + sample.duration <= static_cast<std::int64_t>(start))
                continue;
            if (!WaitUntilDue(sample.time, start, began)) {
                Report(WMT_STOPPED, S_OK);
                return;
            }
            DeliverSample(output, sample, !delivered[output]);
            delivered[output] = true;
        }
    }
    Report(WMT_EOF, S_OK);
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_; });
    }
    Report(WMT_STOPPED, S_OK);
}

bool WmReader::DecodeNext(std::vector<std::pair<DWORD, WmDecodedSample>>& samples)
{
    std::lock_guard lock(outputsMutex_);
    AvPacketPtr packet(Ffmpeg().av_packet_alloc());
    if (!packet)
        return false;
    startOperation_();
    if (Ffmpeg().av_read_frame(format_.get(), packet.get()) < 0) {
        std::vector<WmDecodedSample> decoded;
        for (DWORD output = 0; output < outputs_.size(); ++output) {
            decoded.clear();
            const AVStream& stream = *format_->streams[outputs_[output]->StreamIndex()];
            outputs_[output]->Decode(nullptr, stream.time_base, decoded);
            for (auto& sample : decoded)
                samples.emplace_back(output, std::move(sample));
        }
        return false;
    }
    for (DWORD output = 0; output < outputs_.size(); ++output) {
        if (outputs_[output]->StreamIndex() != packet->stream_index)
            continue;
        std::vector<WmDecodedSample> decoded;
        outputs_[output]->Decode(packet.get(), format_->streams[packet->stream_index]->time_base, decoded);
        for (auto& sample : decoded)
            samples.emplace_back(output, std::move(sample));
    }
    return true;
}

bool WmReader::WaitUntilDue(std::int64_t time, QWORD start, std::chrono::steady_clock::time_point began)
{
    std::unique_lock lock(mutex_);
    if (!userClock_ || network_) {
        const auto due = began + std::chrono::microseconds(std::max<std::int64_t>(time - start, 0) / 10);
        wake_.wait_until(lock, due, [this] { return stopping_; });
        return !stopping_;
    }
    while (!stopping_ && time > static_cast<std::int64_t>(deliverTime_)) {
        if (!timeReported_ && advancedCallback_) {
            timeReported_ = true;
            ComPtr<IWMReaderCallbackAdvanced> callback = advancedCallback_;
            const QWORD reached = deliverTime_;
            void* context = startContext_;
            lock.unlock();
            callback->OnTime(reached, context);
            lock.lock();
            continue;
        }
        wake_.wait(lock);
    }
    return !stopping_;
}

void WmReader::DeliverSample(DWORD output, const WmDecodedSample& sample, bool discontinuity)
{
    ComPtr<IWMReaderCallback> callback;
    ComPtr<IWMReaderCallbackAdvanced> advanced;
    void* context;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
        advanced = advancedCallback_;
        context = startContext_;
    }
    bool callerAllocates;
    {
        std::lock_guard lock(outputsMutex_);
        callerAllocates = output < allocateForOutput_.size() && allocateForOutput_[output];
    }
    const auto size = static_cast<DWORD>(sample.data.size());
    ComPtr<INSSBuffer> buffer;
    if (callerAllocates && advanced) {
        if (FAILED(advanced->AllocateForOutput(output, size, buffer.GetAddressOf(), context)) || !buffer)
            return;
    } else {
        buffer = MakeComObject<WmSampleData>(size);
        if (!buffer)
            return;
    }
    BYTE* memory = nullptr;
    DWORD room = 0;
    if (FAILED(buffer->GetBuffer(&memory)) || FAILED(buffer->GetMaxLength(&room)) || !memory)
        return;
    const DWORD length = std::min(room, size);
    std::memcpy(memory, sample.data.data(), length);
    buffer->SetLength(length);
    const DWORD flags = (sample.cleanPoint ? WM_SF_CLEANPOINT : 0) | (discontinuity ? WM_SF_DISCONTINUITY : 0);
    if (callback)
        callback->OnSample(output, static_cast<QWORD>(sample.time), static_cast<QWORD>(sample.duration), flags,
                           buffer.Get(), context);
}

HRESULT WmReader::SetUserProvidedClock(BOOL userClock)
{
    std::lock_guard lock(mutex_);
    userClock_ = userClock != FALSE;
    return S_OK;
}

HRESULT WmReader::GetUserProvidedClock(BOOL* userClock)
{
    if (!userClock)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    *userClock = userClock_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT WmReader::DeliverTime(QWORD time)
{
    {
        std::lock_guard lock(mutex_);
        if (!userClock_)
            return E_UNEXPECTED;
        deliverTime_ = time;
        timeReported_ = false;
    }
    wake_.notify_all();
    return S_OK;
}

HRESULT WmReader::SetAllocateForOutput(DWORD output, BOOL allocate)
{
    std::lock_guard lock(outputsMutex_);
    if (output >= allocateForOutput_.size())
        return E_INVALIDARG;
    allocateForOutput_[output] = allocate != FALSE;
    return S_OK;
}

HRESULT WmReader::GetAllocateForOutput(DWORD output, BOOL* allocate)
{
    if (!allocate)
        return E_POINTER;
    std::lock_guard lock(outputsMutex_);
    if (output >= allocateForOutput_.size())
        return E_INVALIDARG;
    *allocate = allocateForOutput_[output] ? TRUE : FALSE;
    return S_OK;
}

HRESULT WmReader::GetMaxOutputSampleSize(DWORD output, DWORD* size)
{
    if (!size)
        return E_POINTER;
    std::lock_guard lock(outputsMutex_);
    WmReaderOutput* target = OutputOf(output);
    if (!target)
        return E_INVALIDARG;
    *size = target->MaxSampleSize();
    return S_OK;
}

HRESULT WmReader::GetStatistics(WM_READER_STATISTICS* statistics)
{
    if (!statistics)
        return E_POINTER;
    if (statistics->cbSize != sizeof(WM_READER_STATISTICS))
        return E_INVALIDARG;
    *statistics = WM_READER_STATISTICS{sizeof(WM_READER_STATISTICS), 0, 0, 0, 0, 0};
    return S_OK;
}

HRESULT WmReader::GetPlayMode(WMT_PLAY_MODE* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = network_ ? WMT_PLAY_MODE_STREAMING : WMT_PLAY_MODE_LOCAL;
    return S_OK;
}

HRESULT WmReader::GetBufferProgress(DWORD* percent, QWORD* buffering)
{
    if (!percent || !buffering)
        return E_POINTER;
    *percent = opened_ ? 100 : 0;
    *buffering = 0;
    return S_OK;
}

HRESULT WmReader::GetDownloadProgress(DWORD* percent, QWORD* bytes, QWORD* download)
{
    if (!percent || !bytes || !download)
        return E_POINTER;
    *download = 0;
    if (!network_) {
        *percent = opened_ ? 100 : 0;
        *bytes = opened_ ? static_cast<QWORD>(std::max<std::int64_t>(localSize_, 0)) : 0;
        return S_OK;
    }
    std::lock_guard lock(outputsMutex_);
    const std::int64_t received = http_ ? http_->Received() : 0;
    const std::int64_t total = http_ ? http_->Total() : -1;
    *bytes = static_cast<QWORD>(std::max<std::int64_t>(received, 0));
    *percent = total > 0 ? static_cast<DWORD>(std::clamp<std::int64_t>(received * 100 / total, 0, 100)) : 0;
    return S_OK;
}

HRESULT WmReader::GetProtocolName(wchar_t* name, DWORD* length)
{
    return CopyProtocolName(protocol_, name, length);
}

HRESULT WmReader::StopBuffering()
{
    if (!opened_)
        abort_ = true;
    return S_OK;
}

HRESULT WmReader::SetOutputSetting(DWORD output, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, WORD length)
{
    if (!name || !value)
        return E_POINTER;
    std::lock_guard lock(outputsMutex_);
    WmReaderOutput* target = OutputOf(output);
    if (!target || target->IsVideo() || length < sizeof(DWORD))
        return E_INVALIDARG;
    DWORD number;
    std::memcpy(&number, value, sizeof(number));
    const std::wstring_view setting(name);
    if (setting == L"EnableDiscreteOutput" && type == WMT_TYPE_BOOL) {
        target->SetDiscreteOutput(number != 0);
        return S_OK;
    }
    if (setting == L"SpeakerConfig" && type == WMT_TYPE_DWORD) {
        target->SetSpeakerConfig(number);
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT WmReader::SetBufferingTime(QWORD)
{
    return S_OK;
}

HRESULT WmReader::GetAttributeCount(WORD stream, WORD* attributes)
{
    std::lock_guard lock(outputsMutex_);
    return header_.GetAttributeCount(stream, attributes);
}

HRESULT WmReader::GetAttributeByIndex(WORD index, WORD* stream, wchar_t* name, WORD* nameLength,
                                      WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length)
{
    std::lock_guard lock(outputsMutex_);
    return header_.GetAttributeByIndex(index, stream, name, nameLength, type, value, length);
}

HRESULT WmReader::GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length)
{
    std::lock_guard lock(outputsMutex_);
    return header_.GetAttributeByName(stream, name, type, value, length);
}
