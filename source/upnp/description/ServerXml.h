#pragma once
// XML reading for what servers send the control point (descriptions, NOTIFY bodies,
// SOAP faults): the XML layer's safe settings (no DTD loading, no network, entity
// references kept unexpanded) under the cap of DeviceDescriptionReader.h (1 MiB).
// Elements are found by local name with exact length and bytes, whatever the prefix.
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

struct XmlDocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentDeleter>;

// Null when the body is larger than the cap or is not well-formed.
XmlDocument LoadServerXml(std::string_view body);

bool IsElementNamed(const xmlNode* node, const char* localName);
// The first child element of that name; null when none (or parent is null).
const xmlNode* FirstChildElement(const xmlNode* parent, const char* localName);
// The element's own text and CDATA children.
std::string ElementText(const xmlNode* element);
