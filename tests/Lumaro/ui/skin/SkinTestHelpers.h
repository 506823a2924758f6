#pragma once
// What the skin tests share: a resolver over a fixed base and a name-to-path table, and
// an element parsed from an XML text.
#include "idl/Effect.h"
#include "idl/SkinAttributes.h"
#include "platform/com/ComObject.h"
#include "platform/xml/XmlDom.h"

#include <map>
#include <string>
#include <vector>

namespace skin_test {

class TableResolver final : public ComObject<ResourceResolver> {
public:
    TableResolver(std::wstring base, std::map<std::wstring, std::wstring> paths)
            : base_(std::move(base)),
              paths_(std::move(paths))
    {}

    wchar_t* Resolve(const wchar_t* name) override;
    const wchar_t* GetBase() override { return base_.c_str(); }
    LONG GetBaseLength() override { return static_cast<LONG>(base_.size()); }
    HRESULT OpenResource(const wchar_t*, LONG, IStream**) override { return E_NOTIMPL; }

private:
    std::wstring base_;
    std::map<std::wstring, std::wstring> paths_;
};

// The document element of the text; fails the test when it does not parse.
ComPtr<IXMLDOMElement> ParseElement(const std::wstring& xml);

// The process's trace log, started once for all tests of the program (the log takes one
// program name per process) and switched on; what it holds so far.
std::string SkinTraceLogText();

// The task-memory string as text; "(null)" for none.
std::wstring TextOf(const wchar_t* text);

// An effect that records its calls in a log shared by its clones ("name start 4",
// "name stop", "name target", "name release"). It runs from Start until Stop or until
// the test clears running; its transform scales x, then translates it.
class RecordingEffect final : public ComObject<IEffect> {
public:
    RecordingEffect(std::vector<std::string>& log, std::string name, float scale = 1, float offset = 0)
            : log_(log),
              name_(std::move(name)),
              scale_(scale),
              offset_(offset)
    {}

    HRESULT Clone(IEffect** effect) override;
    HRESULT SetTarget(IControlElement*) override { return Record("target"); }
    HRESULT ReleaseTarget() override { return Record("release"); }
    HRESULT DescribeParameters(IUnknown*) override { return S_OK; }
    HRESULT LoadParameters(IXMLDOMElement*, ResourceResolver*, ResourceResolver*) override { return S_OK; }
    HRESULT Start(LONG kind) override;
    HRESULT Stop() override;
    HRESULT IsRunning(LONG* running) override;
    HRESULT SuppressCascade() override { return S_OK; }
    HRESULT ApplyTransform(float* matrix) override;
    HRESULT ApplyProjection(float*, LONG*) override { return S_OK; }
    HRESULT ApplyColorOffset(float*, float*, float*) override { return S_OK; }
    HRESULT ApplyColorScale(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyCrossfade(float*, float*, float*, float*) override { return S_OK; }
    // Halves alpha and records "name alpha".
    HRESULT ApplyAlpha(float*, float*, float*, float* alpha) override;
    // Gives highlight as the image when set.
    HRESULT ApplyHighlight(float*, float*, float*, float*, ImageTexture** image) override;
    HRESULT ReservedStage() override { return S_OK; }
    HRESULT ApplyScroll(float, float, float*) override { return S_OK; }
    HRESULT SetDelay(LONG) override { return S_OK; }

    bool running = false;
    ImageTexture* highlight = nullptr;

private:
    HRESULT Record(const std::string& what);

    std::vector<std::string>& log_;
    std::string name_;
    float scale_;
    float offset_;
};

} // namespace skin_test
