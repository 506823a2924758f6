/*
 * Drives a SAX reader over a request body and turns its callbacks into typed writes to the
 * action's members. Parse builds the handler, wires the reader and runs it to the end on the
 * calling thread. Element callbacks move a state machine down to the argument level, text gathers
 * in text_, and EndArgument matches the closed element to its table row and converts the text. A
 * failing HRESULT from a callback ends the reader's parse and becomes Parse's result. Members
 * written before such a failure keep their new values.
 */
#include "upnp/soap/SoapRequestParser.h"

#include "common/SharedSaxErrorHandler.h"
#include "platform/com/SafeArray.h"
#include "upnp/UpnpValueTyped.h"

#include <algorithm>
#include <cstring>

namespace {

// The body as a byte array, so that the reader follows its declared encoding.
HRESULT BytesVariant(std::string_view bytes, Variant& variant)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!array)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    // An empty view may carry a null pointer, which memcpy does not allow even for zero bytes.
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    // The variant is cleared before its fields are overwritten, since whatever it held would
    // otherwise be lost; from here on the array belongs to it.
    variant.Clear();
    variant.vt = VT_ARRAY | VT_UI1;
    variant.parray = array;
    return S_OK;
}

} // namespace

HRESULT SoapRequestParser::Parse(std::string_view body, UpnpAction& action, std::span<const UpnpArgument> in)
{
    ComPtr<SoapRequestParser> parser = MakeComObject<SoapRequestParser>(action, in);
    if (!parser)
        return E_OUTOFMEMORY;
    ComPtr<ISAXXMLReader> reader;
    HRESULT hr = CreateSaxXmlReader(&reader);
    if (SUCCEEDED(hr))
        hr = reader->putContentHandler(parser.Get());
    if (SUCCEEDED(hr))
        hr = reader->putErrorHandler(SharedSaxErrorHandler::Get());
    if (SUCCEEDED(hr))
        hr = reader->putProperty(L"max-xml-size", Variant(SoapRequestSizeCapKb));
    Variant bytes;
    if (SUCCEEDED(hr))
        hr = BytesVariant(body, bytes);
    if (SUCCEEDED(hr))
        hr = reader->parse(bytes);
    // Catches a well-formed body of the wrong shape too: without an Envelope no row is ever marked
    // as seen.
    if (SUCCEEDED(hr) && !parser->AllArgumentsSeen())
        hr = E_INVALIDARG;
    return hr;
}

SoapRequestParser::SoapRequestParser(UpnpAction& action, std::span<const UpnpArgument> in)
        : action_(action),
          in_(in),
          seen_(in.size(), false)
{}

bool SoapRequestParser::AllArgumentsSeen() const
{
    // True for an empty range, so an action without in-arguments has nothing to miss.
    return std::all_of(seen_.begin(), seen_.end(), [](bool seen) { return seen; });
}

HRESULT SoapRequestParser::startElement(const wchar_t*, int, const wchar_t* localName, int localLength, const wchar_t*,
                                        int, ISAXAttributes*)
{
    const std::wstring_view name(localName, static_cast<std::size_t>(localLength));
    switch (state_) {
    case BeforeEnvelope:
        if (name == L"Envelope")
            state_ = InEnvelope;
        break;
    case InEnvelope:
        if (name == L"Body")
            state_ = InBody;
        break;
    case InBody:
        state_ = InAction;
        break;
    case InAction:
        state_ = InArgument;
        depth_ = 0;
        text_.clear();
        break;
    case InArgument:
        ++depth_;
        break;
    }
    return S_OK;
}

HRESULT SoapRequestParser::endElement(const wchar_t*, int, const wchar_t* localName, int localLength, const wchar_t*,
                                      int)
{
    switch (state_) {
    case InArgument:
        // Only the end tag at depth 0 closes the argument. In <A><b>x</b>y</A>, b raises depth_ to
        // 1 and x is dropped, the end of b brings it back to 0, y is kept, and the end of A hands
        // on "y".
        if (depth_ > 0) {
            --depth_;
            return S_OK;
        }
        state_ = InAction;
        return EndArgument(std::wstring_view(localName, static_cast<std::size_t>(localLength)));
    case InAction:
        state_ = InBody;
        break;
    case InBody:
        state_ = InEnvelope;
        break;
    case InEnvelope:
        state_ = BeforeEnvelope;
        break;
    case BeforeEnvelope:
        break;
    }
    return S_OK;
}

HRESULT SoapRequestParser::characters(const wchar_t* text, int length)
{
    // The reader may deliver one run of text in several calls, so pieces are appended and
    // converted only at the end tag.
    if (state_ == InArgument && depth_ == 0)
        text_.append(text, static_cast<std::size_t>(length));
    return S_OK;
}

HRESULT SoapRequestParser::skippedEntity(const wchar_t*, int)
{
    // Going on would parse a value with a gap where the entity stood.
    return E_INVALIDARG;
}

HRESULT SoapRequestParser::EndArgument(std::wstring_view name)
{
    for (std::size_t i = 0; i < in_.size(); ++i) {
        if (in_[i].name != name)
            continue;
        if (seen_[i])
            return E_INVALIDARG;
        seen_[i] = true;
        return UpnpValue::ParseTyped(text_, in_[i].type, in_[i].member(action_));
    }
    return S_OK;
}
