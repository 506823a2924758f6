#pragma once
// Reads the body of a SOAP control request into its action's in-arguments. The body is
// parsed from its bytes, so its own encoding declaration applies, by the safe SAX reader
// (no DTD loading, no network) with a size cap of twice the web server's body cap, which
// bounds what internal entities expand to; a reference to an external entity, which is
// never loaded, fails the parse. Elements are matched by local
// name: "Envelope", then "Body", then any element as the action element (its name is not
// compared), whose child elements are the arguments. An argument's text is what its own
// element holds directly (text inside nested elements is not collected); an argument
// whose name equals an in-argument's exactly is parsed by its type code into the action's
// member. Other elements are ignored.
//
// Parse returns S_OK, the reader's failure for a body that is not well-formed, the
// failure of UpnpValue::ParseTyped for a value it refuses, or E_INVALIDARG for an
// in-argument that is repeated or missing.
#include "platform/xml/SaxContentHandler.h"
#include "upnp/soap/UpnpActionTable.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// In KB: the body is at most 1 MiB.
inline constexpr LONG SoapRequestSizeCapKb = 2048;

class SoapRequestParser final : public SaxContentHandler {
public:
    static HRESULT Parse(std::string_view body, UpnpAction& action, std::span<const UpnpArgument> in);

    SoapRequestParser(UpnpAction& action, std::span<const UpnpArgument> in);

    HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                         const wchar_t* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                       const wchar_t* qName, int qNameLength) override;
    HRESULT characters(const wchar_t* text, int length) override;
    HRESULT skippedEntity(const wchar_t* name, int length) override;

    bool AllArgumentsSeen() const;

private:
    enum State { BeforeEnvelope, InEnvelope, InBody, InAction, InArgument };

    HRESULT EndArgument(std::wstring_view name);

    UpnpAction& action_;
    std::span<const UpnpArgument> in_;
    std::vector<bool> seen_;
    State state_ = BeforeEnvelope;
    int depth_ = 0;
    std::wstring text_;
};
