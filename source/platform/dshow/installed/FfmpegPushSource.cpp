/*
 * Opens one media item per object and publishes its streams on the base class's pins. Load checks
 * the name, marks the object as loaded, then goes through OpenNetwork or OpenLocal; both build a
 * reader, open FFmpeg over it and finish in PublishStreams. The state lock covers the file name
 * and the header attributes, while abortLock_ puts Abort and the end of Load in a definite order.
 */
#include "platform/dshow/installed/FfmpegPushSource.h"
#include "platform/com/TaskString.h"

#include <cstdio>
#include <cstring>

#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/installed/AsyncFileSource.h"
#include "platform/dshow/installed/AsyncReaderInput.h"
#include "platform/dshow/installed/DemuxPackets.h"
#include "platform/dshow/installed/HttpStreamReader.h"
#include "platform/dshow/installed/ReaderProtocol.h"
#include "platform/mediafile/MediaInput.h"
#include "platform/mediafile/MediaLog.h"
#include "platform/text/Utf.h"

namespace {

// "mms://host/x", "file:/x", "c:..." name a protocol; an absolute local path does not.
bool NamesProtocol(std::wstring_view name)
{
    const size_t colon = name.find(L':');
    const size_t slash = name.find(L'/');
    return colon != std::wstring_view::npos && (slash == std::wstring_view::npos || colon < slash);
}

// The URL's path without its query or fragment: what the probe takes the extension of.
std::string ProbeName(const std::string& url)
{
    return url.substr(0, url.find_first_of("?#"));
}

} // namespace

FfmpegPushSource::FfmpegPushSource(const CLSID& classId, bool opensLocalFiles)
        : WithInterfaces(classId, false),
          opensLocalFiles_(opensLocalFiles)
{}

FfmpegPushSource::~FfmpegPushSource() = default;

HRESULT FfmpegPushSource::Load(LPCWSTR fileName, const AM_MEDIA_TYPE*)
{
    if (!fileName)
        return E_POINTER;
    const std::wstring name = fileName;
    const wchar_t* protocol = NetworkProtocolOf(name);
    const bool network = protocol != nullptr;
    // The empty() test must stay ahead of front(), which is undefined on an empty string.
    if (!network && (!opensLocalFiles_ || NamesProtocol(name) || name.empty() || name.front() != L'/'))
        return E_INVALIDARG;
    // The exchange lets only the first caller through. It stands after the name checks, so a
    // refused name leaves the object loadable, but a failure further down uses up the one Load.
    if (loaded_.exchange(true))
        return E_UNEXPECTED;
    HRESULT hr = LoadFfmpeg();
    if (FAILED(hr))
        return hr;
    {
        // Stored before anything is opened, so GetCurFile also answers during a Load and after a
        // failed one.
        CriticalSectionLock lock(StateLock());
        file_ = name;
    }
    network_ = network;
    protocol_ = network ? protocol : L"file";
    loadStart_ = std::chrono::steady_clock::now();
    if (abort_)
        hr = E_ABORT;
    else
        hr = network ? OpenNetwork(WideToUtf8(name)) : OpenLocal(name);
    {
        // Abort takes the same lock. Either it came first, and its E_ABORT replaces even a
        // successful open, or loadEnded_ is already set and the abort does nothing.
        std::lock_guard hold(abortLock_);
        loadEnded_ = true;
        if (abort_)
            hr = E_ABORT;
    }
    if (SUCCEEDED(hr)) {
        CriticalSectionLock lock(StateLock());
        header_ = MediaHeaderAttributes(Packets().Format());
        return S_OK;
    }
    // An abort noticed after a successful open arrives here with the output pins already made, so
    // they have to be dropped again.
    CloseInput();
    char line[96];
    std::snprintf(line, sizeof(line), "FfmpegPushSource Load failed 0x%08X", static_cast<unsigned>(hr));
    SendToMediaLog(line);
    return hr;
}

HRESULT FfmpegPushSource::OpenNetwork(const std::string& url)
{
    auto reader = std::make_shared<HttpStreamReader>(url, readTimeout_, abort_);
    http_ = reader;
    HRESULT hr = reader->Open();
    if (FAILED(hr))
        return hr;
    AvIoContextPtr io;
    AvFormatContextPtr format;
    hr = OpenMediaReader(ProbeName(url), reader->Reader(), &io, &format);
    if (FAILED(hr))
        return hr;
    // Taken before the move, which leaves reader empty. The callback owns nothing: it relies on
    // the base class keeping the reader until the demuxer is closed.
    HttpStreamReader* pointer = reader.get();
    return PublishStreams(std::move(reader), std::move(io), std::move(format),
                          [pointer] { pointer->StartOperation(); });
}

HRESULT FfmpegPushSource::OpenLocal(const std::wstring& path)
{
    // The file source's reader: a regular file only, read through our descriptor.
    ComPtr<AsyncFileSource> file = MakeComObject<AsyncFileSource>();
    if (!file)
        return E_OUTOFMEMORY;
    HRESULT hr = file->Load(path.c_str(), nullptr);
    if (FAILED(hr))
        return hr;
    // Until this point localSize_ is -1, which TotalBytes reports as unknown.
    localSize_ = file->Size();
    ComPtr<IAsyncReader> reader;
    hr = file->GetPin(0)->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    auto input = std::make_shared<AsyncReaderInput>(reader.Get(), readTimeout_);
    AvIoContextPtr io;
    AvFormatContextPtr format;
    hr = OpenMediaReader(WideToUtf8(path), input->Reader(), &io, &format);
    if (FAILED(hr))
        return hr;
    // As in OpenNetwork, the raw pointer is fetched before input is moved away and stays valid
    // through the base class's ownership.
    AsyncReaderInput* pointer = input.get();
    return PublishStreams(std::move(input), std::move(io), std::move(format), [pointer] { pointer->StartOperation(); });
}

HRESULT FfmpegPushSource::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    CriticalSectionLock lock(StateLock());
    *fileName = nullptr;
    if (file_.empty())
        return E_FAIL;
    *fileName = CopyTaskText(file_.c_str());
    if (!*fileName)
        return E_OUTOFMEMORY;
    // No media type is reported: the caller's structure is only cleared, so it holds no format
    // block to free.
    if (type)
        std::memset(type, 0, sizeof(*type));
    return S_OK;
}

void FfmpegPushSource::Abort()
{
    std::lock_guard hold(abortLock_);
    if (!loadEnded_)
        abort_ = true;
}

std::int64_t FfmpegPushSource::BytesBuffered() const
{
    // A network item counts 0 bytes until its reader exists; a local file counts as received in
    // full once its size is known.
    return network_ ? (http_ ? http_->Received() : 0) : localSize_.load();
}

std::int64_t FfmpegPushSource::TotalBytes() const
{
    return network_ ? (http_ ? http_->Total() : -1) : localSize_.load();
}

std::chrono::steady_clock::duration FfmpegPushSource::LoadingTime() const
{
    // The clock is not stopped when Load ends, so the value keeps growing during playback.
    return loaded_ ? std::chrono::steady_clock::now() - loadStart_ : std::chrono::steady_clock::duration{};
}

HRESULT FfmpegPushSource::GetAttributeCount(WORD stream, WORD* attributes)
{
    // Load replaces header_ under this lock, so a query sees either the empty attributes or the
    // complete ones.
    CriticalSectionLock lock(StateLock());
    return header_.GetAttributeCount(stream, attributes);
}

HRESULT FfmpegPushSource::GetAttributeByIndex(WORD index, WORD* stream, wchar_t* name, WORD* nameLength,
                                              WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length)
{
    CriticalSectionLock lock(StateLock());
    return header_.GetAttributeByIndex(index, stream, name, nameLength, type, value, length);
}

HRESULT FfmpegPushSource::GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                             WORD* length)
{
    CriticalSectionLock lock(StateLock());
    return header_.GetAttributeByName(stream, name, type, value, length);
}
