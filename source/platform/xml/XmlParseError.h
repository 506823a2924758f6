#pragma once
// The first error of a parse: its code, libxml2's message, and where it happened.
#include "platform/com/HResult.h"

#include <libxml/xmlerror.h>

#include <string>

struct XmlParseError {
    HRESULT code = S_OK;
    std::wstring reason;
    int line = 0;
    int column = 0;

    bool IsSet() const { return FAILED(code); }
    // Keeps the first error only.
    void Set(HRESULT errorCode, std::wstring text, int errorLine = 0, int errorColumn = 0);
    void Set(HRESULT errorCode, const xmlError& error);
};

// The reason given for a failure of the layer's own (size cap, read failure, ...).
std::wstring DescribeXmlFailure(HRESULT code);
