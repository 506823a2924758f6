#pragma once
// One SAX parse: libxml2's callbacks turned into the handlers' calls.
//
// libxml2 runs internal entities through nested parse contexts that call the same
// callbacks; everything those produce counts against the size cap, so a few bytes of
// entity references can never turn into gigabytes of events. External entities are
// never loaded: a reference to one is reported as skippedEntity.
#include "platform/com/ComPtr.h"
#include "platform/xml/SaxAttributes.h"
#include "platform/xml/SaxLocator.h"
#include "platform/xml/XmlInput.h"
#include "platform/xml/XmlParseError.h"
#include "platform/xml/XmlPushParse.h"
#include "platform/xml/XmlSax.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class SaxParse {
public:
    SaxParse(ISAXContentHandler* content, ISAXErrorHandler* errors, std::size_t sizeCap);
    ~SaxParse();
    SaxParse(const SaxParse&) = delete;
    SaxParse& operator=(const SaxParse&) = delete;

    HRESULT Run(XmlInput& input);

private:
    struct NamePair {
        const xmlChar* prefix;
        const xmlChar* local;
        bool operator==(const NamePair&) const = default;
    };
    struct NamePairHash {
        std::size_t operator()(const NamePair& pair) const;
    };

    static xmlSAXHandler MakeSaxTable();
    static SaxParse& From(void* context);
    static void OnStartDocument(void* context);
    static void OnEndDocument(void* context);
    static void OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                               int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                               const xmlChar** attributes);
    static void OnEndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri);
    static void OnCharacters(void* context, const xmlChar* text, int length);
    static void OnIgnorableWhitespace(void* context, const xmlChar* text, int length);
    static void OnProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data);
    static void OnReference(void* context, const xmlChar* name);
    static void OnError(void* context, xmlErrorPtr error);
    static xmlParserInputPtr RefuseEntity(void* context, const xmlChar* publicId, const xmlChar* systemId);

    // False when the parse has been stopped; the context is stopped too then.
    bool IsLive(void* context);
    bool Check(void* context, HRESULT hr);
    void Stop(void* context, HRESULT code);
    // Counts text that entities expand to; false (and a fatal error) past the cap.
    bool Charge(void* context, std::size_t bytes);
    // Counts what a callback of a nested entity parse produces.
    bool ChargeNested(void* context, std::size_t bytes);
    void Fatal(void* context, HRESULT code, std::wstring reason, int line, int column);
    void ReportFailure(HRESULT code);

    const std::wstring& Cached(const xmlChar* text);
    const std::wstring& QualifiedName(const xmlChar* prefix, const xmlChar* local);
    bool DecodeAttributeValue(void* context, std::string_view raw, int nesting, std::string& out);

    ComPtr<ISAXContentHandler> content_;
    ComPtr<ISAXErrorHandler> errors_;
    std::size_t sizeCap_;
    XmlPushParse parse_;
    ComPtr<SaxAttributes> attributes_;
    ComPtr<SaxLocator> locator_;
    XmlParseError error_;
    HRESULT failure_ = S_OK;
    bool stopped_ = false;
    std::size_t expanded_ = 0;
    std::unordered_map<const xmlChar*, std::wstring> names_;
    std::unordered_map<NamePair, std::wstring, NamePairHash> qualifiedNames_;
    std::vector<const xmlChar*> prefixStack_;
    std::vector<int> prefixCounts_;
    std::wstring text_;
    std::string decoded_;
};
