#pragma once
// The reader's document locator: the position of the parse, or of the error being reported.
#include "platform/com/ComObject.h"
#include "platform/xml/XmlSax.h"

#include <libxml/parser.h>

class SaxLocator final : public ComObject<ISAXLocator> {
public:
    void SetContext(xmlParserCtxtPtr context) { context_ = context; }
    // Fixes the position while an error is reported; a negative line lets it follow the parse again.
    void Pin(int line, int column)
    {
        pinnedLine_ = line;
        pinnedColumn_ = column;
    }

    HRESULT getColumnNumber(int* column) override;
    HRESULT getLineNumber(int* line) override;

private:
    xmlParserCtxtPtr context_ = nullptr;
    int pinnedLine_ = -1;
    int pinnedColumn_ = 0;
};
