#pragma once
// The parseError object of a document: a snapshot of the last load's error.
#include "platform/com/ComObject.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlParseError.h"

class DomParseError final : public ComObject<IXMLDOMParseError> {
public:
    explicit DomParseError(XmlParseError error) : error_(std::move(error)) {}

    HRESULT get_errorCode(LONG* code) override;
    HRESULT get_reason(BSTR* reason) override;
    HRESULT get_line(LONG* line) override;
    HRESULT get_linepos(LONG* column) override;

private:
    XmlParseError error_;
};
