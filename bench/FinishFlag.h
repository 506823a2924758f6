#pragma once
// A request's progress sink that notes "done", for the benchmarks that pump a request's
// messages as the UI thread does. Header-only.
#include "idl/QuerySink.h"
#include "platform/com/ComObject.h"

#include <atomic>

namespace bench {

class FinishFlag final : public ComObject<IQuerySink> {
public:
    HRESULT Started() override { return S_OK; }
    HRESULT Update() override { return S_OK; }
    HRESULT Finished() override
    {
        finished = true;
        return S_OK;
    }
    std::atomic<bool> finished{false};
};

} // namespace bench
