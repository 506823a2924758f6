/*
 * Drives libxml2's push parser from an XmlInput. Run collects enough bytes to detect the encoding,
 * creates the context, then reads and feeds chunks until the input ends, the cap is passed or
 * parsing is stopped. The context outlives Run, so the caller can inspect it and take the tree
 * before the destructor frees both.
 */
#include "platform/xml/XmlPushParse.h"

#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlLibrary.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <vector>

namespace {
constexpr std::size_t ChunkSize = 64 * 1024;
// libxml2 detects the encoding from the first four bytes.
constexpr std::size_t DetectionSize = 4;
}

XmlPushParse::XmlPushParse(const xmlSAXHandler& sax, void* privateData, std::size_t sizeCap)
        : sax_(sax),
          privateData_(privateData),
          sizeCap_(sizeCap)
{}

XmlPushParse::~XmlPushParse()
{
    if (context_) {
        // xmlFreeParserCtxt does not free the tree, so one that was never taken is freed here
        // first.
        if (context_->myDoc)
            xmlFreeDoc(context_->myDoc);
        xmlFreeParserCtxt(context_);
    }
}

xmlDocPtr XmlPushParse::TakeDocument()
{
    if (!context_)
        return nullptr;
    xmlDocPtr document = context_->myDoc;
    // Clearing the pointer keeps the destructor from freeing a tree the caller now owns.
    context_->myDoc = nullptr;
    return document;
}

bool XmlPushParse::IsStopped() const
{
    return stopRequested_ || context_->instate == XML_PARSER_EOF;
}

HRESULT XmlPushParse::Run(XmlInput& input)
{
    EnsureXmlLibrary();
    SilenceXmlThreadErrors();
    if (input.HasKnownSize() && input.KnownSize() > sizeCap_)
        return XML_E_TOO_LARGE;

    std::vector<char> buffer(ChunkSize);
    std::size_t filled = 0;
    bool ended = false;
    // A stream may deliver one byte at a time, so reading repeats until four bytes are there or
    // the input ends. Each read offers the rest of the buffer, so filled can be far above four.
    while (filled < DetectionSize && !ended) {
        std::size_t read = 0;
        HRESULT hr = input.Read(buffer.data() + filled, ChunkSize - filled, &read);
        if (FAILED(hr))
            return hr;
        ended = read == 0;
        filled += read;
    }
    if (filled > sizeCap_)
        return XML_E_TOO_LARGE;

    context_ = xmlCreatePushParserCtxt(&sax_, nullptr, buffer.data(), static_cast<int>(filled), nullptr);
    if (!context_)
        return E_OUTOFMEMORY;
    context_->_private = privateData_;
    int options = XmlSafeParseOptions;
    if (input.IsForcedUtf8())
        options |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(context_, options);
    // The input was already converted to UTF-8, so the encoding is set here and the option above
    // keeps a declaration such as UTF-16 from changing it.
    if (input.IsForcedUtf8())
        xmlSwitchEncoding(context_, XML_CHAR_ENCODING_UTF8);
    bytesFed_ = filled;
    // Parse the first bytes now: a stream that a peer is still filling may not deliver
    // more for a while.
    if (!ended)
        xmlParseChunk(context_, nullptr, 0, 0);

    while (!ended && !IsStopped()) {
        std::size_t read = 0;
        HRESULT hr = input.Read(buffer.data(), ChunkSize, &read);
        if (FAILED(hr)) {
            xmlStopParser(context_);
            return hr;
        }
        if (read == 0)
            break;
        bytesFed_ += read;
        // Checked before feeding, so the chunk that crosses the cap never reaches the parser.
        if (bytesFed_ > sizeCap_) {
            xmlStopParser(context_);
            return XML_E_TOO_LARGE;
        }
        xmlParseChunk(context_, buffer.data(), static_cast<int>(read), 0);
    }
    // The terminating call makes libxml2 report a document that is cut short or empty; a stopped
    // parse skips it.
    if (!IsStopped())
        xmlParseChunk(context_, nullptr, 0, 1);
    return S_OK;
}
