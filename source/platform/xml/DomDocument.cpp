/*
 * Keeps one current tree and replaces it on each load. Both load calls turn their source into an
 * XmlInput and end in Load, which clears the last error, parses with the current options and
 * installs the result, or an empty document when parsing fails. White space handling and the size
 * cap are read at parse time, so changing them affects later loads. The selection namespaces live
 * in one shared object whose pointer is handed to each new tree.
 */
#include "platform/xml/DomDocument.h"

#include "platform/xml/DomLoader.h"
#include "platform/xml/DomParseError.h"
#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlText.h"

namespace {
// The four white space characters of XML; a locale-aware test would accept more.
bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// "xmlns:a='uri' xmlns:b=\"uri\"": a default declaration is accepted and ignored, since
// XPath 1.0 has no default namespace.
bool ParseSelectionNamespaces(std::wstring_view text, DomSelectionNamespaces& result)
{
    constexpr std::wstring_view keyword = L"xmlns";
    std::size_t at = 0;
    auto skipSpace = [&] {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
    };
    // Text that is empty or all space gives no prefixes and succeeds, so setProperty then clears
    // the earlier set. For xmlns:a='u' the prefix is position 6, the opening quote 8 and the
    // closing quote 10, and the scan goes on at 11.
    for (skipSpace(); at < text.size(); skipSpace()) {
        if (text.substr(at, keyword.size()) != keyword)
            return false;
        at += keyword.size();
        std::wstring_view prefix;
        // Without a colon the prefix stays empty, which marks a default declaration further down.
        if (at < text.size() && text[at] == L':') {
            std::size_t start = ++at;
            while (at < text.size() && text[at] != L'=' && !IsSpace(text[at]))
                ++at;
            prefix = text.substr(start, at - start);
            // A colon with no name after it is an error, so an empty prefix below can mean nothing
            // but a default declaration.
            if (prefix.empty())
                return false;
        }
        skipSpace();
        if (at >= text.size() || text[at] != L'=')
            return false;
        ++at;
        skipSpace();
        if (at >= text.size() || (text[at] != L'\'' && text[at] != L'"'))
            return false;
        wchar_t quote = text[at++];
        // The value runs to the same kind of quote that opened it, so the other kind may appear
        // inside.
        std::size_t end = text.find(quote, at);
        if (end == std::wstring_view::npos)
            return false;
        if (!prefix.empty())
            result.prefixes.emplace_back(WideToXml(prefix), WideToXml(text.substr(at, end - at)));
        at = end + 1;
    }
    return true;
}

// The conversion also accepts a number given as text. Zero and negative values return false,
// although number has been written by then.
bool ReadPositive(const VARIANT& value, LONG& number)
{
    Variant converted;
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4)))
        return false;
    number = converted.lVal;
    return number > 0;
}
}

DomDocument::DomDocument() : namespaces_(std::make_shared<DomSelectionNamespaces>()), sizeCap_(XmlDefaultSizeCap)
{
    // Must come before ReplaceTree, which makes this object's first libxml2 call.
    EnsureXmlLibrary();
    ReplaceTree(nullptr);
}

// Hands the document over to a new DomTree. Null becomes an empty document, so the object has a
// tree to answer from even before the first load and after a failed one.
void DomDocument::ReplaceTree(xmlDocPtr document)
{
    if (!document)
        document = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    auto tree = std::make_shared<DomTree>(document, namespaces_);
    // libxml2 lets a document pointer stand as a node pointer, because both structures begin with
    // the same fields.
    ref_ = DomNodeRef{tree, reinterpret_cast<xmlNodePtr>(document), nullptr};
}

HRESULT DomDocument::get_documentElement(IXMLDOMElement** element)
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    // An empty document has no root, so after a failed load the answer is S_FALSE with a null
    // element.
    xmlNodePtr root = ref_ ? xmlDocGetRootElement(ref_.tree->Document()) : nullptr;
    if (!root)
        return S_FALSE;
    ComPtr<DomElement> object = MakeComObject<DomElement>(DomNodeRef{ref_.tree, root, nullptr});
    if (!object)
        return E_OUTOFMEMORY;
    *element = object.Detach();
    return S_OK;
}

HRESULT DomDocument::get_parseError(IXMLDOMParseError** error)
{
    if (!error)
        return E_POINTER;
    ComPtr<DomParseError> object = MakeComObject<DomParseError>(error_);
    if (!object)
        return E_OUTOFMEMORY;
    *error = object.Detach();
    return S_OK;
}

HRESULT DomDocument::load(VARIANT source, VARIANT_BOOL* success)
{
    XmlInput input;
    if (source.vt == VT_BSTR) {
        HRESULT hr = XmlInput::FromPath(BstrView(source.bstrVal), input);
        if (FAILED(hr)) {
            // A path that cannot be opened counts as a failed load: the old tree goes, the reason
            // is kept for get_parseError and the result is S_FALSE. A bad object or byte source
            // below returns its own error code and leaves the tree and last error untouched.
            ReplaceTree(nullptr);
            error_ = XmlParseError{};
            error_.Set(hr, DescribeXmlFailure(hr));
            if (success)
                *success = VARIANT_FALSE;
            return S_FALSE;
        }
    } else if (HRESULT hr = XmlInput::FromObjectOrBytes(source, input); FAILED(hr))
        return hr;
    return Load(std::move(input), success);
}

HRESULT DomDocument::loadXML(const OLECHAR* text, VARIANT_BOOL* success)
{
    return Load(XmlInput::FromWideText(WideInput(text)), success);
}

// A document that does not parse is reported by S_FALSE and VARIANT_FALSE, not by a failing
// HRESULT; the reason is left in error_.
HRESULT DomDocument::Load(XmlInput input, VARIANT_BOOL* success)
{
    error_ = XmlParseError{};
    xmlDocPtr document = LoadDomDocument(input, DomLoadOptions{preserveWhiteSpace_, sizeCap_}, error_);
    ReplaceTree(document);
    if (success)
        *success = document ? VARIANT_TRUE : VARIANT_FALSE;
    return document ? S_OK : S_FALSE;
}

// Any value is accepted and ignored, as load and loadXML finish their parsing before they return.
HRESULT DomDocument::put_async(VARIANT_BOOL)
{
    return S_OK;
}

HRESULT DomDocument::get_preserveWhiteSpace(VARIANT_BOOL* preserve)
{
    if (!preserve)
        return E_POINTER;
    *preserve = preserveWhiteSpace_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT DomDocument::put_preserveWhiteSpace(VARIANT_BOOL preserve)
{
    // Any nonzero value counts as true, not just VARIANT_TRUE. Blank nodes already dropped from
    // the current tree do not come back.
    preserveWhiteSpace_ = preserve != VARIANT_FALSE;
    return S_OK;
}

HRESULT DomDocument::setProperty(const OLECHAR* name, VARIANT value)
{
    std::wstring_view property = WideInput(name);
    // XPath is the one language accepted, so there is nothing to store. Property names and this
    // value compare with regard to case.
    if (property == L"SelectionLanguage")
        return value.vt == VT_BSTR && value.bstrVal && std::wstring_view(value.bstrVal) == L"XPath" ? S_OK
                                                                                                    : E_INVALIDARG;
    if (property == L"SelectionNamespaces") {
        if (value.vt != VT_BSTR)
            return E_INVALIDARG;
        // Parsed into a local first, so a malformed list leaves the namespaces in force unchanged.
        // The result is then assigned through the shared pointer, not by replacing it, because
        // existing trees were built with that pointer.
        DomSelectionNamespaces parsed;
        if (!ParseSelectionNamespaces(WideInput(value.bstrVal), parsed))
            return E_INVALIDARG;
        *namespaces_ = std::move(parsed);
        return S_OK;
    }
    if (property == L"MaxXMLSize") {
        LONG kilobytes = 0;
        if (!ReadPositive(value, kilobytes))
            return E_INVALIDARG;
        // The value is in kilobytes: 4096 gives 4194304 bytes. Widening comes before the
        // multiplication, so the product is not computed in LONG.
        sizeCap_ = static_cast<std::size_t>(kilobytes) * 1024;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CreateDomDocument(IXMLDOMDocument2** document)
{
    if (!document)
        return E_POINTER;
    ComPtr<DomDocument> object = MakeComObject<DomDocument>();
    if (!object)
        return E_OUTOFMEMORY;
    *document = object.Detach();
    return S_OK;
}
