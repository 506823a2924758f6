#pragma once
// libxml2 set-up shared by every parse of the layer.
#include <libxml/parser.h>

// Initialises libxml2 once per process (before any thread parses; never cleaned up) and
// installs an external-entity loader that refuses every load, so no code path can read
// a file or reach the network through a DTD, an entity or XInclude.
void EnsureXmlLibrary();

// Sends this thread's stray libxml2 messages (those not raised on a parse context)
// nowhere instead of stderr. Every parse and XPath evaluation calls it first.
void SilenceXmlThreadErrors();

// The parse options of every parse: network access off. Entity substitution, DTD
// loading, validation, XInclude and huge documents are never asked for.
inline constexpr int XmlSafeParseOptions = XML_PARSE_NONET;
inline constexpr int XmlForbiddenParseOptions =
    XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID | XML_PARSE_DTDATTR | XML_PARSE_XINCLUDE | XML_PARSE_HUGE;
static_assert((XmlSafeParseOptions & XmlForbiddenParseOptions) == 0);
