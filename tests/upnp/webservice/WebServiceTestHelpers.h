#pragma once
// Parsing infos filled from tables, and answers run through the response handler.
#include "platform/com/Bstr.h"
#include "upnp/webservice/WebServiceResponseHandler.h"

#include <memory>
#include <string>
#include <vector>

namespace webservice_test {

struct Entry {
    const wchar_t* property;
    const wchar_t* value;
    const wchar_t* nodePath;
};

// One parser with the item path and entries.
ComPtr<WebServiceResultParsingInfo> MakeInfo(const wchar_t* itemPath, const std::vector<Entry>& entries);

// Compiles the info, parses the text through the handler, resets the info; the items
// the sink got and the parse's result.
struct ParseOutcome {
    HRESULT result = S_OK;
    std::vector<std::unique_ptr<MediaObject>> items;
};
ParseOutcome ParseAnswer(WebServiceResultParsingInfo& info, const std::wstring& answer);

// The values of every element of that name, in order.
std::vector<std::wstring> ValuesOf(const MediaObject& object, std::wstring_view name);

}
