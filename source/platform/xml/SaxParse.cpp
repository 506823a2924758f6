#include "platform/xml/SaxParse.h"

#include "platform/text/Utf.h"
#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlText.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>

#include <cstring>
#include <functional>

namespace
{
// Deeper entity nesting than libxml2 itself allows is refused.
constexpr int MaxEntityNesting = 40;
// What one element of a nested entity parse costs against the cap, besides its texts.
constexpr std::size_t ElementCost = 32;

const std::wstring EmptyText;

bool IsXmlChar(unsigned long c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
        (c >= 0x10000 && c <= 0x10FFFF);
}

// "#60" or "#x3C" (without '&' and ';'); false when it is not a character XML allows.
bool ParseCharacterReference(std::string_view reference, unsigned long& c)
{
    if (reference.size() < 2 || reference[0] != '#')
        return false;
    int base = 10;
    std::size_t at = 1;
    if (reference[1] == 'x')
    {
        base = 16;
        at = 2;
    }
    if (at >= reference.size() || reference.size() - at > 8)
        return false;
    c = 0;
    for (; at < reference.size(); ++at)
    {
        char digit = reference[at];
        unsigned long value;
        if (digit >= '0' && digit <= '9')
            value = static_cast<unsigned long>(digit - '0');
        else if (base == 16 && digit >= 'a' && digit <= 'f')
            value = static_cast<unsigned long>(digit - 'a' + 10);
        else if (base == 16 && digit >= 'A' && digit <= 'F')
            value = static_cast<unsigned long>(digit - 'A' + 10);
        else
            return false;
        c = c * static_cast<unsigned long>(base) + value;
    }
    return IsXmlChar(c);
}
}

std::size_t SaxParse::NamePairHash::operator()(const NamePair& pair) const
{
    return std::hash<const void*>()(pair.prefix) * 31 + std::hash<const void*>()(pair.local);
}

xmlSAXHandler SaxParse::MakeSaxTable()
{
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    // The DTD callbacks stay libxml2's, so internal entities are known; nothing that
    // loads (external subset, entity resolution) is left to libxml2.
    xmlSAXVersion(&sax, 2);
    sax.externalSubset = nullptr;
    sax.resolveEntity = RefuseEntity;
    sax.setDocumentLocator = nullptr;
    sax.comment = nullptr;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    sax.serror = OnError;
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.startDocument = OnStartDocument;
    sax.endDocument = OnEndDocument;
    sax.startElementNs = OnStartElement;
    sax.endElementNs = OnEndElement;
    sax.characters = OnCharacters;
    sax.cdataBlock = OnCharacters;
    sax.ignorableWhitespace = OnIgnorableWhitespace;
    sax.processingInstruction = OnProcessingInstruction;
    sax.reference = OnReference;
    return sax;
}

SaxParse::SaxParse(ISAXContentHandler* content, ISAXErrorHandler* errors, std::size_t sizeCap)
    : m_content(content),
      m_errors(errors),
      m_sizeCap(sizeCap),
      m_parse(MakeSaxTable(), this, sizeCap),
      m_attributes(MakeComObject<SaxAttributes>()),
      m_locator(MakeComObject<SaxLocator>())
{
}

SaxParse::~SaxParse()
{
    if (m_locator)
        m_locator->SetContext(nullptr);
}

HRESULT SaxParse::Run(XmlInput& input)
{
    if (!m_attributes || !m_locator)
        return E_OUTOFMEMORY;
    HRESULT hr = m_parse.Run(input);
    m_locator->SetContext(nullptr);
    if (FAILED(m_failure))
        return m_failure;
    if (FAILED(hr))
    {
        ReportFailure(hr);
        return hr;
    }
    if (!m_parse.Context()->wellFormed)
    {
        ReportFailure(XML_E_MALFORMED);
        return XML_E_MALFORMED;
    }
    return S_OK;
}

void SaxParse::ReportFailure(HRESULT code)
{
    if (m_errors)
    {
        std::wstring reason = DescribeXmlFailure(code);
        m_errors->fatalError(m_locator.Get(), reason.c_str(), code);
    }
}

SaxParse& SaxParse::From(void* context)
{
    return *static_cast<SaxParse*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

bool SaxParse::IsLive(void* context)
{
    if (!m_stopped)
        return true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    return false;
}

void SaxParse::Stop(void* context, HRESULT code)
{
    if (SUCCEEDED(m_failure))
        m_failure = code;
    m_stopped = true;
    m_parse.RequestStop();
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

bool SaxParse::Check(void* context, HRESULT hr)
{
    if (SUCCEEDED(hr))
        return true;
    Stop(context, hr);
    return false;
}

void SaxParse::Fatal(void* context, HRESULT code, std::wstring reason, int line, int column)
{
    m_error.Set(code, std::move(reason), line, column);
    HRESULT result = code;
    if (m_errors)
    {
        m_locator->Pin(line, column);
        HRESULT hr = m_errors->fatalError(m_locator.Get(), m_error.reason.c_str(), code);
        m_locator->Pin(-1, 0);
        if (FAILED(hr))
            result = hr;
    }
    Stop(context, result);
}

bool SaxParse::ChargeNested(void* context, std::size_t bytes)
{
    return m_parse.IsMainContext(context) || Charge(context, bytes);
}

bool SaxParse::Charge(void* context, std::size_t bytes)
{
    m_expanded += bytes;
    if (m_expanded <= m_sizeCap)
        return true;
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    Fatal(context, XML_E_MALFORMED, L"Entity references expand beyond the size limit", xmlSAX2GetLineNumber(parser),
          xmlSAX2GetColumnNumber(parser));
    return false;
}

const std::wstring& SaxParse::Cached(const xmlChar* text)
{
    if (!text)
        return EmptyText;
    auto found = m_names.find(text);
    if (found == m_names.end())
        found = m_names.emplace(text, XmlToWide(text)).first;
    return found->second;
}

const std::wstring& SaxParse::QualifiedName(const xmlChar* prefix, const xmlChar* local)
{
    if (!prefix)
        return Cached(local);
    NamePair key{prefix, local};
    auto found = m_qualifiedNames.find(key);
    if (found == m_qualifiedNames.end())
        found = m_qualifiedNames.emplace(key, Cached(prefix) + L':' + Cached(local)).first;
    return found->second;
}

void SaxParse::OnStartDocument(void* context)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context) || !parse.m_parse.IsMainContext(context))
        return;
    // Creates the document that holds the internal subset and its entities.
    xmlSAX2StartDocument(context);
    parse.m_locator->SetContext(static_cast<xmlParserCtxtPtr>(context));
    if (!parse.m_content)
        return;
    if (parse.Check(context, parse.m_content->putDocumentLocator(parse.m_locator.Get())))
        parse.Check(context, parse.m_content->startDocument());
}

void SaxParse::OnEndDocument(void* context)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context) || !parse.m_parse.IsMainContext(context) || !parse.m_content)
        return;
    parse.Check(context, parse.m_content->endDocument());
}

void SaxParse::OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                              int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                              const xmlChar** attributes)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context) || !parse.ChargeNested(context, ElementCost + xmlStrlen(localName)))
        return;
    parse.m_prefixCounts.push_back(namespaceCount);
    for (int i = 0; i < namespaceCount; ++i)
    {
        const xmlChar* declared = namespaces[2 * i];
        parse.m_prefixStack.push_back(declared);
        if (!parse.m_content)
            continue;
        const std::wstring& prefixText = parse.Cached(declared);
        const std::wstring& uriText = parse.Cached(namespaces[2 * i + 1]);
        if (!parse.Check(context, parse.m_content->startPrefixMapping(prefixText.c_str(), static_cast<int>(prefixText.size()),
                                                                      uriText.c_str(), static_cast<int>(uriText.size()))))
            return;
    }

    SaxAttributes& list = *parse.m_attributes;
    list.Clear();
    for (int i = 0; i < attributeCount; ++i)
    {
        const xmlChar** attribute = attributes + 5 * i;
        std::string_view raw(reinterpret_cast<const char*>(attribute[3]),
                             static_cast<std::size_t>(attribute[4] - attribute[3]));
        if (!parse.ChargeNested(context, raw.size()))
            return;
        SaxAttributes::Entry& entry = list.Add();
        entry.localName = parse.Cached(attribute[0]);
        entry.qName = parse.QualifiedName(attribute[1], attribute[0]);
        entry.uri = parse.Cached(attribute[2]);
        if (raw.find('&') == std::string_view::npos)
        {
            entry.value = Utf8ToWide(raw);
            continue;
        }
        parse.m_decoded.clear();
        if (!parse.DecodeAttributeValue(context, raw, 0, parse.m_decoded))
        {
            if (!parse.m_stopped)
                parse.Fatal(context, XML_E_MALFORMED, L"An attribute value refers to an entity that cannot be expanded",
                            xmlSAX2GetLineNumber(static_cast<xmlParserCtxtPtr>(context)),
                            xmlSAX2GetColumnNumber(static_cast<xmlParserCtxtPtr>(context)));
            return;
        }
        entry.value = Utf8ToWide(parse.m_decoded);
    }
    if (!parse.m_content)
        return;
    const std::wstring& uriText = parse.Cached(uri);
    const std::wstring& localText = parse.Cached(localName);
    const std::wstring& qName = parse.QualifiedName(prefix, localName);
    parse.Check(context, parse.m_content->startElement(uriText.c_str(), static_cast<int>(uriText.size()),
                                                       localText.c_str(), static_cast<int>(localText.size()),
                                                       qName.c_str(), static_cast<int>(qName.size()),
                                                       parse.m_attributes.Get()));
}

bool SaxParse::DecodeAttributeValue(void* context, std::string_view raw, int nesting, std::string& out)
{
    std::size_t at = 0;
    while (at < raw.size())
    {
        std::size_t reference = raw.find('&', at);
        std::string_view plain = raw.substr(at, reference == std::string_view::npos ? raw.size() - at : reference - at);
        if (nesting > 0)
        {
            // Text that comes from an entity is normalised as libxml2 does the document's own.
            if (!Charge(context, plain.size()))
                return false;
            for (char c : plain)
                out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
        }
        else
            out += plain;
        if (reference == std::string_view::npos)
            break;
        std::size_t end = raw.find(';', reference);
        if (end == std::string_view::npos)
            return false;
        std::string_view name = raw.substr(reference + 1, end - reference - 1);
        at = end + 1;
        if (!name.empty() && name[0] == '#')
        {
            unsigned long character = 0;
            if (!ParseCharacterReference(name, character) || (nesting > 0 && !Charge(context, 4)))
                return false;
            out += WideToUtf8(std::wstring(1, static_cast<wchar_t>(character)));
            continue;
        }
        std::string entityName(name);
        xmlEntityPtr entity =
            xmlGetDocEntity(m_parse.Context()->myDoc, reinterpret_cast<const xmlChar*>(entityName.c_str()));
        if (!entity || !entity->content)
            return false;
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
        {
            if (nesting > 0 && !Charge(context, 1))
                return false;
            out += reinterpret_cast<const char*>(entity->content);
            continue;
        }
        if (entity->etype != XML_INTERNAL_GENERAL_ENTITY || nesting >= MaxEntityNesting)
            return false;
        if (!DecodeAttributeValue(context, reinterpret_cast<const char*>(entity->content), nesting + 1, out))
            return false;
    }
    return true;
}

void SaxParse::OnEndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context))
        return;
    if (parse.m_content)
    {
        const std::wstring& uriText = parse.Cached(uri);
        const std::wstring& localText = parse.Cached(localName);
        const std::wstring& qName = parse.QualifiedName(prefix, localName);
        if (!parse.Check(context, parse.m_content->endElement(uriText.c_str(), static_cast<int>(uriText.size()),
                                                             localText.c_str(), static_cast<int>(localText.size()),
                                                             qName.c_str(), static_cast<int>(qName.size()))))
            return;
    }
    if (parse.m_prefixCounts.empty())
        return;
    int count = parse.m_prefixCounts.back();
    parse.m_prefixCounts.pop_back();
    for (int i = 0; i < count; ++i)
    {
        const xmlChar* declared = parse.m_prefixStack.back();
        parse.m_prefixStack.pop_back();
        if (!parse.m_content)
            continue;
        const std::wstring& prefixText = parse.Cached(declared);
        if (!parse.Check(context, parse.m_content->endPrefixMapping(prefixText.c_str(), static_cast<int>(prefixText.size()))))
            return;
    }
}

void SaxParse::OnCharacters(void* context, const xmlChar* text, int length)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context) || !parse.ChargeNested(context, static_cast<std::size_t>(length)) || !parse.m_content)
        return;
    parse.m_text = XmlToWide(text, length);
    parse.Check(context, parse.m_content->characters(parse.m_text.c_str(), static_cast<int>(parse.m_text.size())));
}

void SaxParse::OnIgnorableWhitespace(void* context, const xmlChar* text, int length)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context) || !parse.ChargeNested(context, static_cast<std::size_t>(length)) || !parse.m_content)
        return;
    parse.m_text = XmlToWide(text, length);
    parse.Check(context,
                parse.m_content->ignorableWhitespace(parse.m_text.c_str(), static_cast<int>(parse.m_text.size())));
}

void SaxParse::OnProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context) || !parse.ChargeNested(context, ElementCost + xmlStrlen(data)) || !parse.m_content)
        return;
    std::wstring targetText = XmlToWide(target);
    std::wstring dataText = XmlToWide(data);
    parse.Check(context, parse.m_content->processingInstruction(targetText.c_str(), static_cast<int>(targetText.size()),
                                                                dataText.c_str(), static_cast<int>(dataText.size())));
}

void SaxParse::OnReference(void* context, const xmlChar* name)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context))
        return;
    // The content of an internal entity has already come through the other callbacks.
    xmlEntityPtr entity = xmlGetDocEntity(parse.m_parse.Context()->myDoc, name);
    if ((entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY) || !parse.m_content)
        return;
    const std::wstring& nameText = parse.Cached(name);
    parse.Check(context, parse.m_content->skippedEntity(nameText.c_str(), static_cast<int>(nameText.size())));
}

void SaxParse::OnError(void* context, xmlErrorPtr error)
{
    if (!context || !error || !static_cast<xmlParserCtxtPtr>(context)->_private)
        return;
    SaxParse& parse = From(context);
    if (!parse.IsLive(context))
        return;
    if (error->level == XML_ERR_FATAL)
    {
        XmlParseError details;
        details.Set(XML_E_MALFORMED, *error);
        parse.Fatal(context, XML_E_MALFORMED, std::move(details.reason), details.line, details.column);
        return;
    }
    if (!parse.m_errors)
        return;
    XmlParseError details;
    details.Set(XML_E_RECOVERABLE, *error);
    parse.m_locator->Pin(details.line, details.column);
    HRESULT hr = error->level == XML_ERR_ERROR
        ? parse.m_errors->error(parse.m_locator.Get(), details.reason.c_str(), XML_E_RECOVERABLE)
        : parse.m_errors->warning(parse.m_locator.Get(), details.reason.c_str(), XML_E_RECOVERABLE);
    parse.m_locator->Pin(-1, 0);
    parse.Check(context, hr);
}

xmlParserInputPtr SaxParse::RefuseEntity(void*, const xmlChar*, const xmlChar*)
{
    return nullptr;
}
