#pragma once
// One run of libxml2's push parser over an XmlInput, with the layer's safe options and
// size cap. The caller's SAX table decides what is built: the default tree builder for
// the DOM, the reader's own callbacks for SAX.
#include "platform/xml/XmlInput.h"

#include <libxml/parser.h>

#include <cstddef>

class XmlPushParse {
public:
    // The table is copied; privateData becomes the context's _private, which libxml2
    // also hands to the contexts of nested entity parses.
    XmlPushParse(const xmlSAXHandler& sax, void* privateData, std::size_t sizeCap);
    ~XmlPushParse();
    XmlPushParse(const XmlPushParse&) = delete;
    XmlPushParse& operator=(const XmlPushParse&) = delete;

    // Feeds the whole input and ends the document. S_OK when every byte was fed (the
    // document may still be malformed: the caller's error callbacks say so),
    // XML_E_TOO_LARGE, the input's read failure or E_OUTOFMEMORY. Stops early, with
    // S_OK, once the context has been stopped (xmlStopParser) or RequestStop was called.
    HRESULT Run(XmlInput& input);
    // Feeds nothing more; safe to call from any callback, also one of a nested entity parse.
    void RequestStop() { stopRequested_ = true; }

    // The context, created by Run; null before.
    xmlParserCtxtPtr Context() const { return context_; }
    bool IsMainContext(void* context) const { return context == context_; }
    std::size_t BytesFed() const { return bytesFed_; }
    // The tree built by the default handler; the caller owns it.
    xmlDocPtr TakeDocument();

private:
    bool IsStopped() const;

    xmlSAXHandler sax_;
    void* privateData_;
    std::size_t sizeCap_;
    std::size_t bytesFed_ = 0;
    bool stopRequested_ = false;
    xmlParserCtxtPtr context_ = nullptr;
};
