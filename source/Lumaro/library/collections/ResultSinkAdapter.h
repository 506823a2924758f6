#pragma once
// The progress sink a request reports to: however many of its pieces of work start and
// finish, the target hears one BeginQuery when the first starts and one EndQuery(context)
// when the last finishes; Update becomes QueryUpdate. Its ICancelToken face asks the
// target's QueryCancel. Any thread may call it (the manager's requests call from the UI
// thread and their workers); the target is called under the adapter's lock. A null
// target makes every call a no-op that answers "not cancelled".
#include "Lumaro/library/HostInterfaces.h"
#include "idl/CancelToken.h"
#include "idl/QuerySink.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/CriticalSection.h"

class ResultSinkAdapter final : public ComObject<IQuerySink, ICancelToken> {
public:
    // E_POINTER for a null out pointer, E_OUTOFMEMORY when the adapter cannot be made.
    static HRESULT Create(IQueryProgressSink* target, IUnknown* context, IQuerySink** sink);

    ResultSinkAdapter(IQueryProgressSink* target, IUnknown* context) : target_(target), context_(context) {}

    // IQuerySink
    HRESULT Started() override;
    HRESULT Update() override;
    HRESULT Finished() override;

    // ICancelToken
    HRESULT IsCancelled(BOOL* cancelled) override;

private:
    CriticalSection lock_;
    const ComPtr<IQueryProgressSink> target_;
    const ComPtr<IUnknown> context_;
    LONG outstanding_ = 0;
};
