/*
 * Builds a parsing info from a table of entries and runs an answer text through the SAX reader and
 * response handler, collecting the media objects. MakeInfo leaves the info uncompiled, so a test
 * can still change it before ParseAnswer compiles it. ValuesOf then reads the results out of a
 * collected object.
 */
#include "upnp/webservice/WebServiceTestHelpers.h"

#include "common/SharedSaxErrorHandler.h"
#include "platform/com/Variant.h"

namespace webservice_test {

namespace {

class CollectingSink final : public WebServiceItemSink {
public:
    void OnItem(std::unique_ptr<MediaObject> object) override { items.push_back(std::move(object)); }

    std::vector<std::unique_ptr<MediaObject>> items;
};

}

ComPtr<WebServiceResultParsingInfo> MakeInfo(const wchar_t* itemPath, const std::vector<Entry>& entries)
{
    ComPtr<WebServiceResultParsingInfo> info = MakeComObject<WebServiceResultParsingInfo>();
    // The parser must exist before its path and entries are set at index 0.
    info->SetItemParserCount(1);
    info->SetItemParserPath(0, Bstr(itemPath).Get());
    for (const Entry& entry : entries)
        info->AddItemParserEntry(0, Bstr(entry.property).Get(), Bstr(entry.value).Get(), Bstr(entry.nodePath).Get());
    return info;
}

ParseOutcome ParseAnswer(WebServiceResultParsingInfo& info, const std::wstring& answer)
{
    info.Compile();
    CollectingSink sink;
    ComPtr<WebServiceResponseHandler> handler = MakeComObject<WebServiceResponseHandler>(info, sink);
    ComPtr<ISAXXMLReader> reader;
    ParseOutcome outcome;
    // If no reader can be made, this failure is the outcome and the items stay empty.
    outcome.result = CreateSaxXmlReader(&reader);
    if (SUCCEEDED(outcome.result)) {
        reader->putContentHandler(handler.Get());
        reader->putErrorHandler(SharedSaxErrorHandler::Get());
        outcome.result = reader->parse(Variant(answer.c_str()));
    }
    info.Reset();
    // Items delivered before a parse error are returned too, along with the failed result.
    outcome.items = std::move(sink.items);
    return outcome;
}

std::vector<std::wstring> ValuesOf(const MediaObject& object, std::wstring_view name)
{
    std::vector<std::wstring> values;
    for (const std::unique_ptr<MediaElement>& element : object.elements) {
        if (element->name.GetText() == name)
            values.emplace_back(element->value.GetText());
    }
    return values;
}

}
