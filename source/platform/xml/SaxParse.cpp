/*
 * Runs one document through libxml2 and passes its events to the content handler. A static
 * callback finds its SaxParse through the context, asks IsLive whether to go on, charges what a
 * nested context produces, and wraps the handler's call in Check. A failing HRESULT, a fatal error
 * or a passed cap ends in Stop, which keeps the first failure code for Run to return. failure_,
 * stopped_ and expanded_ are not reset, so an object serves a single Run.
 */
#include "platform/xml/SaxParse.h"

#include "platform/text/Utf.h"
#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlText.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>

#include <cstring>
#include <functional>

namespace {
// Deeper entity nesting than libxml2 itself allows is refused.
constexpr int MaxEntityNesting = 40;
// What one element of a nested entity parse costs against the cap, besides its texts.
constexpr std::size_t ElementCost = 32;

// Cached returns a reference, so its answer for null must outlive the call.
const std::wstring EmptyText;

bool IsXmlChar(unsigned long c)
{
    // The gaps refuse 0, the other control characters below 0x20, the surrogates 0xD800 to 0xDFFF,
    // and 0xFFFE and 0xFFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// "#60" or "#x3C" (without '&' and ';'); false when it is not a character XML allows.
bool ParseCharacterReference(std::string_view reference, unsigned long& c)
{
    if (reference.size() < 2 || reference[0] != '#')
        return false;
    int base = 10;
    std::size_t at = 1;
    if (reference[1] == 'x') {
        base = 16;
        at = 2;
    }
    // At least one digit must follow the prefix. Eight digits at most keep c within 32 bits: the
    // largest values are 0xFFFFFFFF and 99999999.
    if (at >= reference.size() || reference.size() - at > 8)
        return false;
    c = 0;
    for (; at < reference.size(); ++at) {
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
        // For "#x3C" c goes from 3 to 3 * 16 + 12 = 60; for "#60" it goes from 6 to 6 * 10 + 0 =
        // 60.
        c = c * static_cast<unsigned long>(base) + value;
    }
    return IsXmlChar(c);
}
}

std::size_t SaxParse::NamePairHash::operator()(const NamePair& pair) const
{
    // Hashes the addresses, as operator== compares addresses and not texts. The factor gives a
    // pair and its swapped twin different sums.
    return std::hash<const void*>()(pair.prefix) * 31 + std::hash<const void*>()(pair.local);
}

xmlSAXHandler SaxParse::MakeSaxTable()
{
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    // The DTD callbacks stay libxml2's, so internal entities are known; nothing that
    // loads (external subset, entity resolution) is left to libxml2.
    xmlSAXVersion(&sax, 2);
    // The assignments from here on must follow xmlSAXVersion, which would overwrite them with
    // libxml2's own callbacks.
    sax.externalSubset = nullptr;
    sax.resolveEntity = RefuseEntity;
    sax.setDocumentLocator = nullptr;
    sax.comment = nullptr;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    // With the other error callbacks null, errors and warnings come through this one, and OnError
    // sorts them by level.
    sax.serror = OnError;
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.startDocument = OnStartDocument;
    sax.endDocument = OnEndDocument;
    sax.startElementNs = OnStartElement;
    sax.endElementNs = OnEndElement;
    sax.characters = OnCharacters;
    // CDATA sections reach the content handler as ordinary characters.
    sax.cdataBlock = OnCharacters;
    sax.ignorableWhitespace = OnIgnorableWhitespace;
    sax.processingInstruction = OnProcessingInstruction;
    sax.reference = OnReference;
    return sax;
}

SaxParse::SaxParse(ISAXContentHandler* content, ISAXErrorHandler* errors, std::size_t sizeCap)
        : content_(content),
          errors_(errors),
          sizeCap_(sizeCap),
          parse_(MakeSaxTable(), this, sizeCap),
          attributes_(MakeComObject<SaxAttributes>()),
          locator_(MakeComObject<SaxLocator>())
{}

SaxParse::~SaxParse()
{
    // The locator is reference counted and a handler may keep it after the parse; it must not go
    // on pointing at the parser context.
    if (locator_)
        locator_->SetContext(nullptr);
}

HRESULT SaxParse::Run(XmlInput& input)
{
    // The constructor cannot report a failed allocation, so it is found here, before a callback
    // can use either object.
    if (!attributes_ || !locator_)
        return E_OUTOFMEMORY;
    HRESULT hr = parse_.Run(input);
    // From here the locator answers 0 for line and column, so what ReportFailure sends below
    // carries no position.
    locator_->SetContext(nullptr);
    // failure_ comes before hr because it holds the handler's own code or that of a fatal error
    // already reported. What gets past this test has not yet reached fatalError, so ReportFailure
    // does not report twice.
    if (FAILED(failure_))
        return failure_;
    if (FAILED(hr)) {
        ReportFailure(hr);
        return hr;
    }
    if (!parse_.Context()->wellFormed) {
        ReportFailure(XML_E_MALFORMED);
        return XML_E_MALFORMED;
    }
    return S_OK;
}

void SaxParse::ReportFailure(HRESULT code)
{
    if (errors_) {
        std::wstring reason = DescribeXmlFailure(code);
        errors_->fatalError(locator_.Get(), reason.c_str(), code);
    }
}

SaxParse& SaxParse::From(void* context)
{
    // Works for nested contexts too, as long as they carry the same _private as the main one.
    return *static_cast<SaxParse*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

bool SaxParse::IsLive(void* context)
{
    if (!stopped_)
        return true;
    // xmlStopParser acts on one context only. After a stop in a nested context the outer one may
    // still call back, and is stopped here when it does.
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    return false;
}

void SaxParse::Stop(void* context, HRESULT code)
{
    // The first failure wins; a later one is usually just a result of the stop.
    if (SUCCEEDED(failure_))
        failure_ = code;
    stopped_ = true;
    // The context at hand may be a nested one, so parse_ is told separately that the whole parse
    // is over.
    parse_.RequestStop();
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
    error_.Set(code, std::move(reason), line, column);
    // The handler can replace the code but not save the parse: if it returns S_OK, Run returns
    // code, and if it returns E_ABORT, Run returns E_ABORT.
    HRESULT result = code;
    if (errors_) {
        // The error's position can differ from where the parser now stands, so it is pinned for
        // the length of the call and released afterwards.
        locator_->Pin(line, column);
        HRESULT hr = errors_->fatalError(locator_.Get(), error_.reason.c_str(), code);
        locator_->Pin(-1, 0);
        if (FAILED(hr))
            result = hr;
    }
    Stop(context, result);
}

bool SaxParse::ChargeNested(void* context, std::size_t bytes)
{
    // Text that stands in the document itself is free; the same callback in a nested context is
    // charged.
    return parse_.IsMainContext(context) || Charge(context, bytes);
}

bool SaxParse::Charge(void* context, std::size_t bytes)
{
    // The total runs over the whole parse and may equal the cap. With a cap of 1024, 1000 bytes
    // followed by 24 pass, and one more byte is fatal.
    expanded_ += bytes;
    if (expanded_ <= sizeCap_)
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
    // The key is the address, so a name is converted once however often it occurs. This holds only
    // while an address keeps meaning the same text for the life of this object.
    auto found = names_.find(text);
    if (found == names_.end())
        found = names_.emplace(text, XmlToWide(text)).first;
    return found->second;
}

const std::wstring& SaxParse::QualifiedName(const xmlChar* prefix, const xmlChar* local)
{
    if (!prefix)
        return Cached(local);
    NamePair key{prefix, local};
    auto found = qualifiedNames_.find(key);
    // References into an unordered_map survive later insertions, so callers may hold several
    // results of Cached and QualifiedName at once.
    if (found == qualifiedNames_.end())
        found = qualifiedNames_.emplace(key, Cached(prefix) + L':' + Cached(local)).first;
    return found->second;
}

void SaxParse::OnStartDocument(void* context)
{
    SaxParse& parse = From(context);
    // A nested context must not start the document again or take over the locator, which follows
    // the main context.
    if (!parse.IsLive(context) || !parse.parse_.IsMainContext(context))
        return;
    // Creates the document that holds the internal subset and its entities.
    xmlSAX2StartDocument(context);
    parse.locator_->SetContext(static_cast<xmlParserCtxtPtr>(context));
    // Tested only now because entity lookups need the document created above, even when there is
    // no content handler.
    if (!parse.content_)
        return;
    if (parse.Check(context, parse.content_->putDocumentLocator(parse.locator_.Get())))
        parse.Check(context, parse.content_->startDocument());
}

void SaxParse::OnEndDocument(void* context)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context) || !parse.parse_.IsMainContext(context) || !parse.content_)
        return;
    parse.Check(context, parse.content_->endDocument());
}

void SaxParse::OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                              int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                              const xmlChar** attributes)
{
    SaxParse& parse = From(context);
    // The fixed cost makes empty elements count. A nested <b/> costs 32 + 1 = 33, so a cap of 1024
    // admits 31 of them (1023) and refuses the next.
    if (!parse.IsLive(context) || !parse.ChargeNested(context, ElementCost + xmlStrlen(localName)))
        return;
    // Recorded even without a content handler, because OnEndElement pops one count for each
    // element. The mappings must be announced before startElement.
    parse.prefixCounts_.push_back(namespaceCount);
    for (int i = 0; i < namespaceCount; ++i) {
        const xmlChar* declared = namespaces[2 * i];
        parse.prefixStack_.push_back(declared);
        if (!parse.content_)
            continue;
        const std::wstring& prefixText = parse.Cached(declared);
        const std::wstring& uriText = parse.Cached(namespaces[2 * i + 1]);
        if (!parse.Check(context,
                         parse.content_->startPrefixMapping(prefixText.c_str(), static_cast<int>(prefixText.size()),
                                                            uriText.c_str(), static_cast<int>(uriText.size()))))
            return;
    }

    SaxAttributes& list = *parse.attributes_;
    list.Clear();
    for (int i = 0; i < attributeCount; ++i) {
        // libxml2 passes five pointers for each attribute: local name, prefix, URI, start of the
        // value and its end. The value has no terminator, so its length is the difference of the
        // last two; attribute 2 begins at pointer 10.
        const xmlChar** attribute = attributes + 5 * i;
        std::string_view raw(reinterpret_cast<const char*>(attribute[3]),
                             static_cast<std::size_t>(attribute[4] - attribute[3]));
        if (!parse.ChargeNested(context, raw.size()))
            return;
        SaxAttributes::Entry& entry = list.Add();
        entry.localName = parse.Cached(attribute[0]);
        entry.qName = parse.QualifiedName(attribute[1], attribute[0]);
        entry.uri = parse.Cached(attribute[2]);
        // A value without '&' holds no reference and needs only the conversion. Otherwise the
        // references are expanded in UTF-8 first.
        if (raw.find('&') == std::string_view::npos) {
            entry.value = Utf8ToWide(raw);
            continue;
        }
        parse.decoded_.clear();
        if (!parse.DecodeAttributeValue(context, raw, 0, parse.decoded_)) {
            // Decoding also fails when Charge passes the cap, but that has already been reported
            // and has set stopped_. Only the other causes are reported here.
            if (!parse.stopped_)
                parse.Fatal(context, XML_E_MALFORMED, L"An attribute value refers to an entity that cannot be expanded",
                            xmlSAX2GetLineNumber(static_cast<xmlParserCtxtPtr>(context)),
                            xmlSAX2GetColumnNumber(static_cast<xmlParserCtxtPtr>(context)));
            return;
        }
        entry.value = Utf8ToWide(parse.decoded_);
    }
    if (!parse.content_)
        return;
    const std::wstring& uriText = parse.Cached(uri);
    const std::wstring& localText = parse.Cached(localName);
    const std::wstring& qName = parse.QualifiedName(prefix, localName);
    parse.Check(context,
                parse.content_->startElement(uriText.c_str(), static_cast<int>(uriText.size()), localText.c_str(),
                                             static_cast<int>(localText.size()), qName.c_str(),
                                             static_cast<int>(qName.size()), parse.attributes_.Get()));
}

// Appends raw to out with its references expanded, calling itself for the content of internal
// entities. The document's own value has nesting 0 and its plain text is not charged here; text
// from an entity has nesting 1 or more and is. On false, out may hold part of the value.
bool SaxParse::DecodeAttributeValue(void* context, std::string_view raw, int nesting, std::string& out)
{
    std::size_t at = 0;
    while (at < raw.size()) {
        // For "a&lt;b" the first round copies "a", finds "lt" and moves at to 5; the second finds
        // no '&', copies "b" and ends.
        std::size_t reference = raw.find('&', at);
        std::string_view plain = raw.substr(at, reference == std::string_view::npos ? raw.size() - at : reference - at);
        if (nesting > 0) {
            // Text that comes from an entity is normalised as libxml2 does the document's own.
            if (!Charge(context, plain.size()))
                return false;
            for (char c : plain)
                out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
        } else
            out += plain;
        if (reference == std::string_view::npos)
            break;
        std::size_t end = raw.find(';', reference);
        if (end == std::string_view::npos)
            return false;
        std::string_view name = raw.substr(reference + 1, end - reference - 1);
        at = end + 1;
        if (!name.empty() && name[0] == '#') {
            unsigned long character = 0;
            // Charged as 4 bytes, the most that one character takes in UTF-8.
            if (!ParseCharacterReference(name, character) || (nesting > 0 && !Charge(context, 4)))
                return false;
            // Appended without normalising, so &#10; gives a line feed where a bare one in entity
            // text becomes a space.
            out += WideToUtf8(std::wstring(1, static_cast<wchar_t>(character)));
            continue;
        }
        std::string entityName(name);
        // The lookup goes through the main context's document, whichever context made the call,
        // since that one holds the internal subset.
        xmlEntityPtr entity =
            xmlGetDocEntity(parse_.Context()->myDoc, reinterpret_cast<const xmlChar*>(entityName.c_str()));
        if (!entity || !entity->content)
            return false;
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
            if (nesting > 0 && !Charge(context, 1))
                return false;
            out += reinterpret_cast<const char*>(entity->content);
            continue;
        }
        // External and unparsed entities are refused. An entity that contains nothing but a
        // reference to itself adds no bytes to the charge, so it is the nesting limit that ends
        // it.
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
    // endElement goes out before the prefixes are withdrawn, the reverse of the order in
    // OnStartElement.
    if (parse.content_) {
        const std::wstring& uriText = parse.Cached(uri);
        const std::wstring& localText = parse.Cached(localName);
        const std::wstring& qName = parse.QualifiedName(prefix, localName);
        if (!parse.Check(context,
                         parse.content_->endElement(uriText.c_str(), static_cast<int>(uriText.size()),
                                                    localText.c_str(), static_cast<int>(localText.size()),
                                                    qName.c_str(), static_cast<int>(qName.size()))))
            return;
    }
    if (parse.prefixCounts_.empty())
        return;
    int count = parse.prefixCounts_.back();
    parse.prefixCounts_.pop_back();
    for (int i = 0; i < count; ++i) {
        // Taken from the end, so prefixes go out of scope in reverse order of declaration. They
        // are popped without a content handler too, or the next element would find the wrong ones.
        const xmlChar* declared = parse.prefixStack_.back();
        parse.prefixStack_.pop_back();
        if (!parse.content_)
            continue;
        const std::wstring& prefixText = parse.Cached(declared);
        if (!parse.Check(context,
                         parse.content_->endPrefixMapping(prefixText.c_str(), static_cast<int>(prefixText.size()))))
            return;
    }
}

void SaxParse::OnCharacters(void* context, const xmlChar* text, int length)
{
    SaxParse& parse = From(context);
    // The charge comes before the test for a handler, so the cap also holds when nobody listens.
    // The handler's pointer leads into text_, which the next text event replaces.
    if (!parse.IsLive(context) || !parse.ChargeNested(context, static_cast<std::size_t>(length)) || !parse.content_)
        return;
    parse.text_ = XmlToWide(text, length);
    parse.Check(context, parse.content_->characters(parse.text_.c_str(), static_cast<int>(parse.text_.size())));
}

void SaxParse::OnIgnorableWhitespace(void* context, const xmlChar* text, int length)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context) || !parse.ChargeNested(context, static_cast<std::size_t>(length)) || !parse.content_)
        return;
    parse.text_ = XmlToWide(text, length);
    parse.Check(context,
                parse.content_->ignorableWhitespace(parse.text_.c_str(), static_cast<int>(parse.text_.size())));
}

void SaxParse::OnProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data)
{
    SaxParse& parse = From(context);
    // data is null for an instruction without any; xmlStrlen counts that as 0, leaving the fixed
    // cost of 32.
    if (!parse.IsLive(context) || !parse.ChargeNested(context, ElementCost + xmlStrlen(data)) || !parse.content_)
        return;
    std::wstring targetText = XmlToWide(target);
    std::wstring dataText = XmlToWide(data);
    parse.Check(context,
                parse.content_->processingInstruction(targetText.c_str(), static_cast<int>(targetText.size()),
                                                      dataText.c_str(), static_cast<int>(dataText.size())));
}

void SaxParse::OnReference(void* context, const xmlChar* name)
{
    SaxParse& parse = From(context);
    if (!parse.IsLive(context))
        return;
    // The content of an internal entity has already come through the other callbacks.
    xmlEntityPtr entity = xmlGetDocEntity(parse.parse_.Context()->myDoc, name);
    // An undeclared name, or an entity of another type such as an external one, goes on to
    // skippedEntity.
    if ((entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY) || !parse.content_)
        return;
    const std::wstring& nameText = parse.Cached(name);
    parse.Check(context, parse.content_->skippedEntity(nameText.c_str(), static_cast<int>(nameText.size())));
}

void SaxParse::OnError(void* context, xmlErrorPtr error)
{
    // From would follow a null pointer here, so an error that belongs to no SaxParse is dropped.
    if (!context || !error || !static_cast<xmlParserCtxtPtr>(context)->_private)
        return;
    SaxParse& parse = From(context);
    if (!parse.IsLive(context))
        return;
    // Handled even without an error handler, because a fatal error has to end the parse and set
    // the code that Run returns.
    if (error->level == XML_ERR_FATAL) {
        XmlParseError details;
        details.Set(XML_E_MALFORMED, *error);
        parse.Fatal(context, XML_E_MALFORMED, std::move(details.reason), details.line, details.column);
        return;
    }
    if (!parse.errors_)
        return;
    XmlParseError details;
    details.Set(XML_E_RECOVERABLE, *error);
    parse.locator_->Pin(details.line, details.column);
    HRESULT hr = error->level == XML_ERR_ERROR
        ? parse.errors_->error(parse.locator_.Get(), details.reason.c_str(), XML_E_RECOVERABLE)
        : parse.errors_->warning(parse.locator_.Get(), details.reason.c_str(), XML_E_RECOVERABLE);
    parse.locator_->Pin(-1, 0);
    // For errors below fatal the handler decides: success lets the parse go on, a failing code
    // stops it and becomes the result of Run.
    parse.Check(context, hr);
}

xmlParserInputPtr SaxParse::RefuseEntity(void*, const xmlChar*, const xmlChar*)
{
    // No input means that libxml2 has nothing to load for the entity.
    return nullptr;
}
