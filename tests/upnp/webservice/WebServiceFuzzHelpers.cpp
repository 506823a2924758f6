/*
 * Turns one block of bytes into a set of parsing rules and an answer, and runs the answer through
 * the real SAX reader and response handler. The first rule line becomes the path of the single
 * item parser, and AddRule sorts the later ones by their first character. The rules must all be in
 * before Compile, and the info is reset once the parse is over. Failures along the way are not
 * reported; they only show as fewer items.
 */
#include "WebServiceFuzzHelpers.h"

#include "common/SharedSaxErrorHandler.h"
#include "platform/com/Bstr.h"
#include "platform/com/MemoryStream.h"
#include "platform/com/Variant.h"
#include "platform/text/Utf.h"
#include "upnp/webservice/Rfc822Date.h"
#include "upnp/webservice/WebServiceResponseHandler.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_input {

namespace {

class CountingSink final : public WebServiceItemSink {
public:
    void OnItem(std::unique_ptr<MediaObject> object) override { items.push_back(std::move(object)); }

    std::vector<std::unique_ptr<MediaObject>> items;
};

// Splits at tabs and keeps empty fields: two tabs in a row give an empty field between them, and
// an empty line gives one empty field.
std::vector<std::wstring> Fields(std::wstring_view line)
{
    std::vector<std::wstring> fields;
    for (;;) {
        const std::size_t tab = line.find(L'\t');
        fields.emplace_back(line.substr(0, tab));
        if (tab == std::wstring_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

void AddRule(WebServiceResultParsingInfo& info, std::wstring_view line)
{
    if (line.starts_with(L'#')) {
        // The parsed time is dropped; the line only exercises the date parser.
        SYSTEMTIME time{};
        ParseRfc822Date(line.substr(1), time);
        return;
    }
    if (line.starts_with(L'~')) {
        info.SetFilter(Bstr(line.substr(1)).Get());
        return;
    }
    std::vector<std::wstring> fields = Fields(line.starts_with(L'?') ? line.substr(1) : line);
    // Pads short lines with empty fields and drops extra ones, so the indexes below are valid for
    // any input.
    fields.resize(3);
    if (line.starts_with(L'?'))
        info.SetSuccessCheck(Bstr(fields[0]).Get(), Bstr(fields[1]).Get());
    else
        info.AddItemParserEntry(0, Bstr(fields[0]).Get(), Bstr(fields[1]).Get(), Bstr(fields[2]).Get());
}

} // namespace

int ParseWebServiceAnswer(std::span<const std::uint8_t> input)
{
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const std::size_t blank = text.find("\n\n");
    const std::wstring rules = Utf8ToWide(text.substr(0, blank));
    // Without a blank line the whole input is rules and the answer is empty; adding 2 to npos
    // would wrap round to 1.
    const std::string_view answer = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 2);

    ComPtr<WebServiceResultParsingInfo> info = MakeComObject<WebServiceResultParsingInfo>();
    info->SetItemParserCount(1);
    std::wstring_view lines(rules);
    for (bool first = true; !lines.empty(); first = false) {
        const std::size_t end = lines.find(L'\n');
        const std::wstring_view line = lines.substr(0, end);
        // The last line may lack its newline, in which case everything left is consumed and the
        // loop ends.
        lines.remove_prefix(end == std::wstring_view::npos ? lines.size() : end + 1);
        if (first)
            info->SetItemParserPath(0, Bstr(line).Get());
        else
            AddRule(*info, line);
    }

    info->Compile();
    // Declared before the handler, so it is destroyed after it.
    CountingSink sink;
    ComPtr<WebServiceResponseHandler> handler = MakeComObject<WebServiceResponseHandler>(*info, sink);
    ComPtr<ISAXXMLReader> reader;
    ComPtr<IStream> stream;
    // The stream borrows the answer's bytes, which belong to the caller's input and outlast the
    // parse.
    if (SUCCEEDED(CreateSaxXmlReader(&reader))
        && SUCCEEDED(MemoryStream::CreateBorrowed({reinterpret_cast<const BYTE*>(answer.data()), answer.size()},
                                                  stream.GetAddressOf()))) {
        reader->putContentHandler(handler.Get());
        reader->putErrorHandler(SharedSaxErrorHandler::Get());
        reader->parse(Variant(static_cast<IUnknown*>(stream.Get())));
    }
    info->Reset();
    return static_cast<int>(sink.items.size());
}

} // namespace fuzz_input
