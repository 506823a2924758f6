/*
 * Copies and moves files and opens a path or URL as a stream, then reports to a transfer sink.
 * SetSink comes first, Invoke does the work, and Complete turns its result into Deliver or
 * OnError. A stream action either fills its own stream member or copies into one given beforehand;
 * for URLs both ways try the cache, then download, then store. The cancel probe is asked during
 * transfers and once more after a download.
 */
#include "upnp/soap/LocalResourceActions.h"

#include "common/LocalTime.h"
#include "common/UrlScheme.h"
#include "common/http/HttpClient.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/ComObject.h"
#include "platform/fs/FileTransfer.h"
#include "platform/kernel/LastError.h"

namespace {

constexpr ULONG kCopyBlock = 1024;

// Copies until a read gives no bytes. A failed read or write ends the copy with its
// failure, so a truncated copy never counts as complete.
HRESULT CopyInBlocks(ISequentialStream* source, ISequentialStream* target)
{
    BYTE block[kCopyBlock];
    for (;;) {
        ULONG read = 0;
        // Reads may be short, since only the bytes read are written. If each read fills its block,
        // 2500 bytes go as 1024, 1024 and 452, and a fourth read gives 0 and ends the loop.
        HRESULT hr = source->Read(block, kCopyBlock, &read);
        if (FAILED(hr))
            return hr;
        if (read == 0)
            return S_OK;
        ULONG written = 0;
        hr = target->Write(block, read, &written);
        if (FAILED(hr))
            return hr;
        // A target may report success and still take fewer bytes; going on would leave a gap in
        // the copy.
        if (written != read)
            return STG_E_WRITEFAULT;
    }
}

// Passes the bytes on and keeps the first failure of the target.
class ForwardingSink final : public ComObject<ISequentialStream> {
public:
    // The target is kept as a plain pointer, so the creator must keep it alive as long as this
    // object is written to.
    explicit ForwardingSink(ISequentialStream* target) : target_(target) {}

    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override
    {
        // After one failure the target is not called again, so no later block can land behind a
        // missing one.
        const HRESULT hr = SUCCEEDED(failure_) ? target_->Write(buffer, size, written) : failure_;
        if (FAILED(hr))
            failure_ = hr;
        return hr;
    }
    HRESULT FirstFailure() const { return failure_; }

private:
    ISequentialStream* target_;
    HRESULT failure_ = S_OK;
};

HRESULT SeekToStart(IStream* stream)
{
    return stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
}

HRESULT LastErrorResult()
{
    // Must run directly after the failed call, because another system call in between can
    // overwrite the thread's last error.
    return HRESULT_FROM_WIN32(GetLastError());
}

}

HRESULT LocalResourceAction::SetSink(IUnknown* owner, IUnknown* sink)
{
    requester_ = owner;
    // The former sink is dropped before the checks, so a null or unsuitable new one leaves the
    // action with none.
    sink_ = nullptr;
    if (!sink)
        return E_POINTER;
    return sink->QueryInterface(IResourceTransferSink::Iid, reinterpret_cast<void**>(sink_.GetAddressOf()));
}

void LocalResourceAction::Fail(int upnpCode)
{
    if (sink_)
        sink_->OnError(Requester(), UpnpErrorForService(usiContentDirectory, upnpCode));
}

void LocalResourceAction::Complete(HRESULT bodyResult)
{
    if (SUCCEEDED(bodyResult))
        Deliver();
    else if (sink_)
        sink_->OnError(Requester(), bodyResult);
}

void LocalCopyAction::Deliver()
{
    if (sink_)
        sink_->ResourceCopied(Requester());
}

void LocalMoveAction::Deliver()
{
    if (sink_)
        sink_->ResourceMoved(Requester());
}

void LocalStreamAction::Deliver()
{
    if (sink_)
        sink_->ResourceStreamReady(Requester(), stream.Get(), contentType);
}

DWORD LocalTransferAction::Progress()
{
    // Asked at each progress call, so a cancel takes effect at the next one.
    return IsCancelled() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

HRESULT LocalCopyAction::Invoke()
{
    // In the server role the file system is not touched and the action still counts as done.
    if (Responder())
        return S_OK;
    const bool copied = CopyFileEx(sourcePath, destinationPath, [this](ULONGLONG, ULONGLONG) { return Progress(); });
    return copied ? S_OK : LastErrorResult();
}

HRESULT LocalMoveAction::Invoke()
{
    if (Responder())
        return S_OK;
    const bool moved =
        MoveFileWithProgress(sourcePath, destinationPath, [this](ULONGLONG, ULONGLONG) { return Progress(); });
    return moved ? S_OK : LastErrorResult();
}

HRESULT LocalStreamAction::Invoke()
{
    if (Responder())
        return S_OK;
    // A stream set before Invoke is the target to fill; an empty member is the place for the
    // opened one.
    return stream ? CopyIntoGivenStream() : OpenIntoMember();
}

HRESULT LocalStreamAction::OpenIntoMember()
{
    if (!HasHttpScheme(path))
        return SHCreateStreamOnFile(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &stream);
    ComPtr<IStream> content;
    HRESULT hr = FindCached(&content);
    // Success without content means a cache miss or no cache in use, so only then is a download
    // started. A cache failure ends the action instead.
    if (SUCCEEDED(hr) && !content) {
        hr = Download(&content);
        if (SUCCEEDED(hr))
            StoreInCache(content.Get());
    }
    // Downloading and storing can leave the position away from the start, and the reader expects
    // the first byte.
    if (SUCCEEDED(hr))
        hr = SeekToStart(content.Get());
    // The member is set last, so a failed URL leaves it empty.
    if (SUCCEEDED(hr))
        stream = std::move(content);
    return hr;
}

HRESULT LocalStreamAction::CopyIntoGivenStream()
{
    ComPtr<IStream> content;
    if (!HasHttpScheme(path)) {
        HRESULT hr = SHCreateStreamOnFile(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &content);
        if (SUCCEEDED(hr))
            hr = CopyInBlocks(content.Get(), stream.Get());
        return hr;
    }
    HRESULT hr = FindCached(&content);
    if (SUCCEEDED(hr) && content) {
        // A cache hit skips the download, and with it the setting of contentType.
        hr = SeekToStart(content.Get());
        return SUCCEEDED(hr) ? CopyInBlocks(content.Get(), stream.Get()) : hr;
    }
    // The body reaches the given stream as it arrives, so its reader need not wait for
    // the whole download; a stream that refuses bytes fails the action.
    ComPtr<ForwardingSink> forward = MakeComObject<ForwardingSink>(stream.Get());
    if (SUCCEEDED(hr))
        hr = forward ? Download(&content, forward.Get()) : E_OUTOFMEMORY;
    // The download's own result need not show that the target refused bytes, so the kept failure
    // is asked for before anything is stored.
    if (SUCCEEDED(hr))
        hr = forward->FirstFailure();
    if (SUCCEEDED(hr))
        StoreInCache(content.Get());
    return hr;
}

HRESULT LocalStreamAction::Download(IStream** downloaded, ISequentialStream* dataSink)
{
    HRESULT hr = HttpGetStream(path.c_str(), false, nullptr, 0, nullptr, nullptr, &downloadCallback_, nullptr,
                               downloaded, dataSink, &contentType);
    // A download the requester gave up on ends early and is no whole picture.
    if (SUCCEEDED(hr) && IsCancelled())
        hr = E_ABORT;
    return hr;
}

HRESULT LocalStreamAction::FindCached(IStream** cached)
{
    // Having no cache is success with cached left untouched, which callers tell from a hit by the
    // null pointer.
    if (!useCache)
        return S_OK;
    ImageCache* cache = ImageCache::ForCurrentThread();
    if (!cache)
        return S_OK;
    std::int64_t modifyTime = 0;
    DWORD size = 0;
    const HRESULT hr =
        cache->Get(path, true, static_cast<std::int64_t>(GetLocalFileTime()), 0, &modifyTime, &size, cached);
    return FAILED(hr) ? hr : S_OK;
}

// Storing is a best effort: it returns nothing, so a problem here does not fail an action that
// already has its content.
void LocalStreamAction::StoreInCache(IStream* content)
{
    ImageCache* cache = useCache ? ImageCache::ForCurrentThread() : nullptr;
    STATSTG statistics{};
    // The name is left out of the statistics, as it would be allocated and have to be freed. The
    // rewind makes the cache read the whole body.
    if (!cache || FAILED(content->Stat(&statistics, STATFLAG_NONAME)) || FAILED(SeekToStart(content)))
        return;
    cache->Put(path, true, static_cast<std::int64_t>(GetLocalFileTime()),
               static_cast<DWORD>(statistics.cbSize.QuadPart), content);
}
