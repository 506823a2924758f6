#pragma once
// Callbacks and stream readers that the HTTP client tests share.
#include "common/http/HttpCallbacks.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"

#include <functional>
#include <string>
#include <vector>

namespace http_test {

class CancelWhen final : public CancelCheck {
public:
    explicit CancelWhen(std::function<bool()> condition) : condition_(std::move(condition)) {}
    BOOL ShouldStop() override { return condition_() ? TRUE : FALSE; }

private:
    std::function<bool()> condition_;
};

class ProgressLog final : public ProgressCallback {
public:
    void OnProgress(LONG percent) override { values.push_back(percent); }
    std::vector<LONG> values;
};

// A growable memory stream that collects what a dataSink receives.
ComPtr<IStream> NewSink();
// The whole content of a stream, read from its start.
std::string Content(IStream* stream);
// A memory stream holding the text, at its start.
ComPtr<IStream> StreamOf(const std::string& text);

} // namespace http_test
