#pragma once
// The SAX content handler that turns a web-service answer into media objects while it
// arrives: it walks the compiled node-path tree in step with the document (elements no
// rule names are skipped by depth counting), gathers the text of the nodes the rules
// name, evaluates the templates of the rules whose context node ends, and builds an item
// when its item node ends. Items that pass the filter go to the sink; nothing else of
// the document is kept. A failed success check answers E_FAIL, which ends the parse.
//
// The handler runs on the parsing thread and touches only the parsing info's tree,
// rules and collected properties.
#include "platform/xml/SaxContentHandler.h"
#include "upnp/webservice/WebServiceResultParsingInfo.h"

#include <memory>

class WebServiceItemSink {
public:
    virtual void OnItem(std::unique_ptr<MediaObject> object) = 0;

protected:
    ~WebServiceItemSink() = default;
};

class WebServiceResponseHandler final : public SaxContentHandler {
public:
    // The info must be compiled; both outlive the handler.
    WebServiceResponseHandler(WebServiceResultParsingInfo& info, WebServiceItemSink& sink);

    HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                         const wchar_t* qualifiedName, int qualifiedLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                       const wchar_t* qualifiedName, int qualifiedLength) override;
    HRESULT characters(const wchar_t* text, int length) override;

private:
    void CollectEndedRules(bool& matched);
    void BuildItem();

    WebServiceResultParsingInfo& info_;
    WebServiceItemSink& sink_;
    NodePathStep* current_;
    int depth_ = 0;
    ItemParser* active_ = nullptr;
};
