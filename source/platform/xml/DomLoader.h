#pragma once
// Parses an input into a DOM tree the way the document object needs it: safe options,
// size cap, entity expansion bounded by the cap, blank text nodes dropped.
#include "platform/xml/XmlInput.h"
#include "platform/xml/XmlParseError.h"

#include <libxml/tree.h>

#include <cstddef>

struct DomLoadOptions {
    bool preserveWhiteSpace = false;
    std::size_t sizeCap = 0;
};

// The parsed document (the caller owns it), or null with the error filled.
xmlDocPtr LoadDomDocument(XmlInput& input, const DomLoadOptions& options, XmlParseError& error);
