#pragma once
// What the skin tests share: a resolver over a fixed base and a name-to-path table, and
// an element parsed from an XML text.
#include "idl/SkinAttributes.h"
#include "platform/com/ComObject.h"
#include "platform/xml/XmlDom.h"

#include <map>
#include <string>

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

} // namespace skin_test
