/*
 * Turns a received body into an owned libxml2 tree and gives small helpers to walk it. The
 * returned nodes and their names belong to the document, so the XmlDocument must outlive each
 * pointer taken from it.
 */
#include "upnp/description/ServerXml.h"

#include "platform/xml/DomLoader.h"
#include "upnp/description/DeviceDescriptionReader.h"

#include <cstring>

XmlDocument LoadServerXml(std::string_view body)
{
    // A body of exactly the cap still passes; a larger one is refused before it is copied.
    if (body.size() > MaxDescriptionBytes)
        return nullptr;
    XmlInput input = XmlInput::FromBytes(std::string(body));
    DomLoadOptions options;
    options.sizeCap = MaxDescriptionBytes;
    XmlParseError error;
    return XmlDocument(LoadDomDocument(input, options, error));
}

bool IsElementNamed(const xmlNode* node, const char* localName)
{
    if (node->type != XML_ELEMENT_NODE || !node->name)
        return false;
    // The parser keeps the whole qualified name when the prefix was never declared.
    const char* name = reinterpret_cast<const char*>(node->name);
    // "x:Envelope" is compared as "Envelope".
    if (const char* colon = std::strrchr(name, ':'))
        name = colon + 1;
    return std::strcmp(name, localName) == 0;
}

const xmlNode* FirstChildElement(const xmlNode* parent, const char* localName)
{
    for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next)
        if (IsElementNamed(child, localName))
            return child;
    return nullptr;
}

std::string ElementText(const xmlNode* element)
{
    // Text inside nested elements is left out: <a>x<b>y</b>z</a> gives "xz". The element must not
    // be null.
    std::string text;
    for (const xmlNode* child = element->children; child; child = child->next)
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            text += reinterpret_cast<const char*>(child->content);
    return text;
}
