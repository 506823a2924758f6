/*
 * Serves one local file to a downstream reader through a single pin, which appears once Load has
 * opened the file and settled its type. The pin's reads all end in ReadAt, which passes its
 * position with each call and so shares no file offset. Request does its read on the calling
 * thread and queues the outcome, and WaitForNext takes outcomes from the front of that queue.
 * requestLock_ guards the queue and the flushing flag; lock_ covers Load and GetCurFile.
 */
#include "platform/dshow/installed/AsyncFileSource.h"
#include "platform/com/TaskString.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/dshow/core/MemAllocator.h"
#include "platform/mediafile/MediaInput.h"
#include "platform/text/Utf.h"

AsyncFileOutputPin::AsyncFileOutputPin(AsyncFileSource& source, CriticalSection& lock)
        : CBasePin(source, lock, L"Output", PINDIR_OUTPUT),
          source_(source)
{}

HRESULT AsyncFileOutputPin::QueryInterface(REFIID riid, void** object)
{
    // The cast picks the IAsyncReader base inside the pin. AddRef and Release on it go to
    // CBasePin, so both interfaces share one count.
    if (object && riid == IAsyncReader::Iid) {
        *object = static_cast<IAsyncReader*>(this);
        AddRef();
        return S_OK;
    }
    return CBasePin::QueryInterface(riid, object);
}

HRESULT AsyncFileOutputPin::CheckMediaType(const CMediaType* type)
{
    const CMediaType& mine = source_.StreamType();
    // The format block is not compared. A mismatch gives S_FALSE, which FAILED does not catch, so
    // callers have to compare with S_OK.
    return type->majortype == mine.majortype && type->subtype == mine.subtype ? S_OK : S_FALSE;
}

HRESULT AsyncFileOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = source_.StreamType();
    return S_OK;
}

HRESULT AsyncFileOutputPin::RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                             IMemAllocator** actual)
{
    if (!properties || !actual)
        return E_POINTER;
    *actual = nullptr;
    // An allocator is made only when the caller offers none. If the offered one refuses the
    // properties, the call fails and no other is tried.
    ComPtr<IMemAllocator> allocator(preferred);
    if (!allocator) {
        allocator = MakeComObject<CMemAllocator>();
        if (!allocator)
            return E_OUTOFMEMORY;
    }
    ALLOCATOR_PROPERTIES wanted = *properties;
    // An alignment of 0 is raised to 1, which constrains nothing; the change is made on a copy, so
    // the caller's structure stays as it was.
    if (wanted.cbAlign < 1)
        wanted.cbAlign = 1;
    ALLOCATOR_PROPERTIES granted{};
    HRESULT hr = allocator->SetProperties(&wanted, &granted);
    if (FAILED(hr))
        return hr;
    *actual = allocator.Detach();
    return S_OK;
}

HRESULT AsyncFileOutputPin::Request(IMediaSample* sample, DWORD_PTR user)
{
    if (!sample)
        return E_POINTER;
    {
        // The lock is let go before the read, so a slow disk does not hold up WaitForNext or
        // BeginFlush. If a flush begins during the read, the sample is still queued and
        // WaitForNext gives it back with VFW_E_WRONG_STATE.
        std::lock_guard hold(requestLock_);
        if (flushing_)
            return VFW_E_WRONG_STATE;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    BYTE* buffer = nullptr;
    if (SUCCEEDED(hr))
        hr = sample->GetPointer(&buffer);
    // The sample's times are byte positions times UNITS.
    const LONGLONG position = start / UNITS;
    // A start of 40960000000 and a stop of 81920000000 mean 4096 bytes from position 4096.
    const LONGLONG length = (stop - start) / UNITS;
    // The length may not exceed the sample's size, as ReadAt writes that many bytes into its
    // buffer without a check of its own.
    if (SUCCEEDED(hr) && (position < 0 || length < 0 || length > sample->GetSize()))
        hr = E_INVALIDARG;
    if (SUCCEEDED(hr)) {
        const long long read = source_.ReadAt(position, buffer, static_cast<long>(length));
        hr = read < 0 ? E_FAIL : read < length ? S_FALSE : S_OK;
        sample->SetActualDataLength(read < 0 ? 0 : static_cast<LONG>(read));
    }
    // A failed read is reported here and never queued. A short one is queued with S_FALSE, while
    // Request itself returns S_OK.
    if (FAILED(hr))
        return hr;
    std::lock_guard hold(requestLock_);
    // The queue holds plain pointers, so the reference that keeps the sample alive is taken by
    // hand.
    sample->AddRef();
    done_.push_back({sample, user, hr});
    requestDone_.notify_all();
    return S_OK;
}

HRESULT AsyncFileOutputPin::WaitForNext(DWORD milliseconds, IMediaSample** sample, DWORD_PTR* user)
{
    if (!sample || !user)
        return E_POINTER;
    *sample = nullptr;
    *user = 0;
    std::unique_lock hold(requestLock_);
    // The condition is tested again on every wake, so a stray one does not end the wait. A timeout
    // of 0 just polls the queue.
    if (!requestDone_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                               [this] { return !done_.empty() || flushing_; }))
        return VFW_E_TIMEOUT;
    // The wait succeeded with nothing queued, so it was a flush that ended it.
    if (done_.empty())
        return VFW_E_WRONG_STATE;
    const Done next = done_.front();
    done_.pop_front();
    // The request's reference goes to the caller.
    *sample = next.sample;
    *user = next.user;
    // During a flush the queued samples still come out one by one, so the caller gets each of them
    // back; only the result is replaced.
    return flushing_ ? VFW_E_WRONG_STATE : next.result;
}

HRESULT AsyncFileOutputPin::SyncReadAligned(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    const LONGLONG length = (stop - start) / UNITS;
    // The undivided start is tested, because a small negative one divided by UNITS would become 0.
    if (start < 0 || length < 0 || length > sample->GetSize())
        return E_INVALIDARG;
    const long long read = source_.ReadAt(start / UNITS, buffer, static_cast<long>(length));
    if (read < 0)
        return E_FAIL;
    // Unlike SyncRead, a short read leaves the rest of the buffer alone; the actual length tells
    // how much is valid.
    sample->SetActualDataLength(static_cast<LONG>(read));
    return read < length ? S_FALSE : S_OK;
}

HRESULT AsyncFileOutputPin::SyncRead(LONGLONG position, LONG length, BYTE* buffer)
{
    if (!buffer)
        return E_POINTER;
    if (position < 0 || length < 0)
        return E_INVALIDARG;
    const long long read = source_.ReadAt(position, buffer, length);
    if (read < 0)
        return E_FAIL;
    // Reading 100 bytes at position 950 of a 1000-byte file gets 50, zeroes the other 50 and
    // answers S_FALSE.
    if (read < length) {
        std::memset(buffer + read, 0, static_cast<size_t>(length - read));
        return S_FALSE;
    }
    return S_OK;
}

HRESULT AsyncFileOutputPin::Length(LONGLONG* total, LONGLONG* available)
{
    if (!total || !available)
        return E_POINTER;
    const long long size = source_.Size();
    if (size < 0)
        return E_FAIL;
    *total = *available = size;
    return S_OK;
}

HRESULT AsyncFileOutputPin::BeginFlush()
{
    std::lock_guard hold(requestLock_);
    flushing_ = true;
    // Wakes every thread blocked in WaitForNext, which would otherwise sleep on until its timeout.
    requestDone_.notify_all();
    return S_OK;
}

HRESULT AsyncFileOutputPin::EndFlush()
{
    std::lock_guard hold(requestLock_);
    // The queue is not emptied: requests not collected during the flush come back later with their
    // own results.
    flushing_ = false;
    return S_OK;
}

AsyncFileSource::AsyncFileSource() : WithInterfaces(CLSID_AsyncReader, lock_), pin_(*this, lock_)
{}

int AsyncFileSource::GetPinCount()
{
    return descriptor_ ? 1 : 0;
}

CBasePin* AsyncFileSource::GetPin(int index)
{
    return index == 0 && descriptor_ ? &pin_ : nullptr;
}

HRESULT AsyncFileSource::Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    // A filter loads one file in its life. The descriptor is not replaced afterwards, and ReadAt
    // and Size use it without taking lock_.
    if (descriptor_)
        return E_UNEXPECTED;
    const std::wstring path = fileName;
    if (path.empty() || path.front() != L'/')
        return E_INVALIDARG;
    UniqueFd opened;
    HRESULT hr = OpenRegularFile(WideToUtf8(path), &opened);
    if (FAILED(hr))
        return hr;
    // Stored only after the open has succeeded, so a failed Load leaves the filter empty and can
    // be tried again.
    descriptor_ = std::move(opened);
    file_ = path;
    // A given type whose major type is GUID_NULL counts as no type, and the file is looked up
    // instead.
    if (type && type->majortype != GUID_NULL) {
        type_ = *type;
        return S_OK;
    }
    const std::vector<MediaTypeRow> rows = ReadMediaTypeRows();
    const MediaTypeRow* row = FindFileMediaTypeRow(rows, path, descriptor_.Get());
    type_ = CMediaType(MEDIATYPE_Stream);
    if (row) {
        type_.SetType(row->majorType);
        type_.SetSubtype(row->subtype);
    }
    return S_OK;
}

HRESULT AsyncFileSource::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *fileName = nullptr;
    if (!descriptor_)
        return E_FAIL;
    *fileName = CopyTaskText(file_.c_str());
    if (!*fileName)
        return E_OUTOFMEMORY;
    if (type)
        return CopyMediaType(type, &type_);
    return S_OK;
}

long long AsyncFileSource::ReadAt(long long position, BYTE* buffer, long length)
{
    long long total = 0;
    // pread may return fewer bytes than asked, so it is repeated from where it stopped. Zero bytes
    // mean the end of the file and give a short count; an error gives -1 even when earlier rounds
    // had read something.
    while (total < length) {
        const ssize_t read = ::pread(descriptor_.Get(), buffer + total, static_cast<size_t>(length - total),
                                     static_cast<off_t>(position + total));
        if (read == 0)
            break;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        total += read;
    }
    return total;
}

long long AsyncFileSource::Size()
{
    struct stat status {};
    return ::fstat(descriptor_.Get(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}
