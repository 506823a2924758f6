#include "platform/xml/XmlPushParse.h"

#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlLibrary.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <vector>

namespace
{
constexpr std::size_t ChunkSize = 64 * 1024;
// libxml2 detects the encoding from the first four bytes.
constexpr std::size_t DetectionSize = 4;
}

XmlPushParse::XmlPushParse(const xmlSAXHandler& sax, void* privateData, std::size_t sizeCap)
    : m_sax(sax), m_privateData(privateData), m_sizeCap(sizeCap)
{
}

XmlPushParse::~XmlPushParse()
{
    if (m_context)
    {
        if (m_context->myDoc)
            xmlFreeDoc(m_context->myDoc);
        xmlFreeParserCtxt(m_context);
    }
}

xmlDocPtr XmlPushParse::TakeDocument()
{
    if (!m_context)
        return nullptr;
    xmlDocPtr document = m_context->myDoc;
    m_context->myDoc = nullptr;
    return document;
}

bool XmlPushParse::IsStopped() const
{
    return m_stopRequested || m_context->instate == XML_PARSER_EOF;
}

HRESULT XmlPushParse::Run(XmlInput& input)
{
    EnsureXmlLibrary();
    SilenceXmlThreadErrors();
    if (input.HasKnownSize() && input.KnownSize() > m_sizeCap)
        return XML_E_TOO_LARGE;

    std::vector<char> buffer(ChunkSize);
    std::size_t filled = 0;
    bool ended = false;
    while (filled < DetectionSize && !ended)
    {
        std::size_t read = 0;
        HRESULT hr = input.Read(buffer.data() + filled, ChunkSize - filled, &read);
        if (FAILED(hr))
            return hr;
        ended = read == 0;
        filled += read;
    }
    if (filled > m_sizeCap)
        return XML_E_TOO_LARGE;

    m_context = xmlCreatePushParserCtxt(&m_sax, nullptr, buffer.data(), static_cast<int>(filled), nullptr);
    if (!m_context)
        return E_OUTOFMEMORY;
    m_context->_private = m_privateData;
    int options = XmlSafeParseOptions;
    if (input.IsForcedUtf8())
        options |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(m_context, options);
    if (input.IsForcedUtf8())
        xmlSwitchEncoding(m_context, XML_CHAR_ENCODING_UTF8);
    m_bytesFed = filled;

    while (!ended && !IsStopped())
    {
        std::size_t read = 0;
        HRESULT hr = input.Read(buffer.data(), ChunkSize, &read);
        if (FAILED(hr))
        {
            xmlStopParser(m_context);
            return hr;
        }
        if (read == 0)
            break;
        m_bytesFed += read;
        if (m_bytesFed > m_sizeCap)
        {
            xmlStopParser(m_context);
            return XML_E_TOO_LARGE;
        }
        xmlParseChunk(m_context, buffer.data(), static_cast<int>(read), 0);
    }
    if (!IsStopped())
        xmlParseChunk(m_context, nullptr, 0, 1);
    return S_OK;
}
