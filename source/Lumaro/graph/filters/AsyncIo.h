#pragma once
// The read queue of a pull-mode source: requests are queued by the downstream
// filter's streaming thread, completed in order by one worker thread (started with
// the first queued request) and collected with WaitForNext. Synchronous reads run on
// the caller's thread under the same stream lock.
//
// A flush moves every queued request to the done list unchanged (result
// VFW_E_TIMEOUT), waits for those the worker holds, and until EndFlush refuses new
// requests with VFW_E_WRONG_STATE; WaitForNext then never blocks on an empty done
// list but answers VFW_E_WRONG_STATE at once. The lists lock is never held during
// stream I/O.
#include "Lumaro/graph/filters/AsyncStream.h"
#include "platform/dshow/core/Types.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/Handle.h"

#include <deque>
#include <memory>

struct IMediaSample;
class AsyncIo;

// One read. The result is VFW_E_TIMEOUT until the read is done; after a short read
// the length is the count actually read.
struct AsyncRequest {
    AsyncIo* owner = nullptr;
    AsyncStream* stream = nullptr;
    LONGLONG position = 0;
    LONG length = 0;
    bool aligned = false;
    BYTE* buffer = nullptr;
    // The sample of a queued read; null for a synchronous one.
    IMediaSample* context = nullptr;
    DWORD_PTR user = 0;
    HRESULT result;

    AsyncRequest();
    // Reads under the stream's lock: S_OK, S_FALSE for a short read (length becomes the
    // count read), or the stream's failure. A discontinuity marks the context sample.
    HRESULT Complete();
};

class AsyncIo {
public:
    explicit AsyncIo(AsyncStream* stream);
    // Shuts down.
    ~AsyncIo();
    AsyncIo(const AsyncIo&) = delete;
    AsyncIo& operator=(const AsyncIo&) = delete;

    // VFW_E_BADALIGN for an aligned request whose position, length or buffer is not
    // aligned, VFW_E_WRONG_STATE while flushing, or the worker's start failure.
    HRESULT Request(LONGLONG position, LONG length, bool aligned, BYTE* buffer, IMediaSample* context, DWORD_PTR user);
    // The next completed request: its result (a short read is S_OK at the end of the
    // stream, E_FAIL before it), context, user value and count. VFW_E_TIMEOUT when none
    // came in time; VFW_E_WRONG_STATE while flushing with nothing done.
    HRESULT WaitForNext(DWORD milliseconds, IMediaSample** context, DWORD_PTR* user, DWORD* count);
    HRESULT SyncReadAligned(LONGLONG position, LONG length, BYTE* buffer, DWORD* count, IMediaSample* context);
    // Aligned or not, as the arguments are; no clamping to the stream's length.
    HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer);
    HRESULT BeginFlush();
    HRESULT EndFlush();
    HRESULT Alignment(LONG* alignment);
    bool IsAligned(LONG_PTR value);
    LONGLONG Size(LONGLONG* available = nullptr) { return stream_->Size(available); }
    // Flushes, ends the worker and drops every request; nothing reads the stream after
    // it. Later calls do nothing.
    void Shutdown();

private:
    static DWORD WorkerStart(void* self);
    DWORD Worker();
    // Completes queued requests until the work list is empty.
    void ProcessRequests();
    HRESULT StartWorker();
    HRESULT Queue(std::unique_ptr<AsyncRequest> request);

    AsyncStream* stream_;
    CriticalSection listsLock_;
    bool flushing_ = false;
    std::deque<std::unique_ptr<AsyncRequest>> work_;
    std::deque<std::unique_ptr<AsyncRequest>> done_;
    UniqueHandle workEvent_;
    UniqueHandle doneEvent_;
    int outstanding_ = 0;
    bool waiting_ = false;
    UniqueHandle allDoneEvent_;
    UniqueHandle stopEvent_;
    UniqueHandle thread_;
};
