// The engine's reading of style files: opening a skin file or URL, loading the document
// and filling a theme section by section.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/effects/EffectsSection.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/pages/PageSourceErrors.h"
#include "Lumaro/ui/resources/ThemeResources.h"
#include "Lumaro/ui/skin/CurrentThemeScope.h"
#include "Lumaro/ui/skin/StyleParser.h"
#include "Lumaro/ui/resources/EngineSkinState.h"
#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "platform/com/Bstr.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/text/Utf.h"
#include "platform/xml/ElementAttribute.h"
#include "platform/xml/XmlDom.h"

#include <string>
#include <string_view>

namespace {

// The element's base name, namespace URI and prefix.
struct ElementName {
    std::wstring baseName;
    std::wstring nameSpace;
    std::wstring prefix;

    // "prefix:" when there is a prefix, then the base name and the namespace in brackets.
    std::wstring Describe() const
    {
        return (prefix.empty() ? std::wstring() : prefix + L":") + baseName + L" (" + nameSpace + L")";
    }
};

ElementName NameOf(IXMLDOMElement* element)
{
    Bstr baseName, nameSpace, prefix;
    element->get_baseName(&baseName);
    element->get_namespaceURI(&nameSpace);
    element->get_prefix(&prefix);
    return {std::wstring(baseName.view()), std::wstring(nameSpace.view()), std::wstring(prefix.view())};
}

// The element node, or none for another kind of node.
ComPtr<IXMLDOMElement> AsElement(IXMLDOMNode* node)
{
    DOMNodeType type = NODE_INVALID;
    ComPtr<IXMLDOMElement> element;
    if (SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT)
        node->QueryInterface(IXMLDOMElement::Iid, reinterpret_cast<void**>(&element));
    return element;
}

ComPtr<IXMLDOMNode> NextSibling(IXMLDOMNode* node)
{
    ComPtr<IXMLDOMNode> next;
    if (node->get_nextSibling(&next) != S_OK)
        return nullptr;
    return next;
}

ComPtr<IXMLDOMNode> FirstChild(IXMLDOMNode* node)
{
    ComPtr<IXMLDOMNode> first;
    if (node->get_firstChild(&first) != S_OK)
        return nullptr;
    return first;
}

// The address followed by the navigation's parameters that have a text form, URL-escaped
// as UTF-8: "?param1=" and "&param2=", or "?param2=" without the first.
std::wstring WithPageParameters(const std::wstring& url, const PageDownloader& downloader)
{
    std::string query;
    const struct {
        const char* name;
        const Variant& value;
    } parameters[] = {{"param1=", downloader.param1}, {"param2=", downloader.param2}};
    for (const auto& parameter : parameters) {
        Variant text;
        if (FAILED(VariantChangeType(&text, &parameter.value, 0, VT_BSTR)))
            continue;
        query += query.empty() ? '?' : '&';
        query += parameter.name;
        UrlEscapeUtf8(query, BstrView(text.bstrVal));
    }
    return url + Utf8ToWide(query);
}

// The folder part of a path or URL, up to and including its last "/" (else its last "\");
// a web address's query and fragment are never part of it.
std::wstring BaseOf(const std::wstring& path)
{
    std::wstring_view location(path);
    if (HasHttpScheme(location))
        location = location.substr(0, location.find_first_of(L"?#"));
    size_t cut = location.rfind(L'/');
    if (cut == std::wstring_view::npos)
        cut = location.rfind(L'\\');
    return cut == std::wstring_view::npos ? path : std::wstring(location.substr(0, cut + 1));
}

} // namespace

HRESULT ThemeResources::ResolvePageUrl(const std::wstring& path, PageDownloader* downloader, DWORD flags,
                                       std::wstring* base, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    if (base)
        *base = BaseOf(path);
    HRESULT hr = S_OK;
    if (!HasHttpScheme(path))
        hr = SHCreateStreamOnFileW(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, stream);
    else if (!downloader || !downloader->IsTrustedHost(path.c_str()))
        hr = kUntrustedHost;
    else if (FAILED(downloader->Request(WithPageParameters(path, *downloader).c_str(), flags != 0, stream)) || !*stream)
        hr = kDownloadFailed;
    if (FAILED(hr))
        GetTraceLog().Info((L"Failed to open " + path).c_str());
    return hr;
}

HRESULT ThemeResources::LoadStyleFile(const std::wstring& path, ResourceResolver* resolverA, PageDownloader* downloader)
{
    return LoadStyleXml(GlobalTheme(), path, std::wstring(), resolverA, downloader);
}

HRESULT ThemeResources::LoadStyleXml(Theme& theme, const std::wstring& fileName, const std::wstring& base,
                                     ResourceResolver* resolverA, PageDownloader* downloader)
{
    const std::wstring path = HasHttpScheme(fileName) ? fileName : base + SkinPathName(fileName);
    std::wstring fileBase;
    ComPtr<IStream> stream;
    ComPtr<IXMLDOMDocument2> document;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    HRESULT hr = ResolvePageUrl(path, downloader, 0, &fileBase, &stream);
    if (SUCCEEDED(hr))
        hr = CreateDomDocument(&document);
    if (SUCCEEDED(hr)) {
        document->put_async(VARIANT_FALSE);
        hr = document->load(Variant(static_cast<IUnknown*>(stream.Get())), &loaded);
        if (SUCCEEDED(hr) && !loaded)
            hr = E_FAIL;
    }
    if (FAILED(hr)) {
        GetTraceLog().Error1(hr, L"Failed to load style XML", path.c_str());
        ComPtr<IXMLDOMParseError> error;
        if (document && SUCCEEDED(document->get_parseError(&error)) && error) {
            LONG line = 0;
            Bstr reason;
            error->get_line(&line);
            error->get_reason(&reason);
            OsdEngine::LogXmlParseError(line, std::wstring(reason.view()).c_str(),
                                        LineOfStream(stream.Get(), line).c_str());
        }
        return hr;
    }
    return ParseStyleDocument(document.Get(), fileBase, resolverA, theme, downloader);
}

HRESULT ThemeResources::ParseStyleDocument(IXMLDOMDocument* document, const std::wstring& base,
                                           ResourceResolver* resolverA, Theme& theme, PageDownloader* downloader)
{
    ComPtr<IXMLDOMElement> root;
    if (!document || document->get_documentElement(&root) != S_OK || !root)
        return S_OK;
    if (NameOf(root.Get()).baseName != L"style")
        return S_OK;
    return ParseStyle(root.Get(), base, resolverA, theme, downloader);
}

HRESULT ThemeResources::ParseStyle(IXMLDOMElement* root, const std::wstring& base, ResourceResolver* resolverA,
                                   Theme& theme, PageDownloader* downloader)
{
    CurrentThemeScope current(engine_, &theme);
    ResourceResolver* resolverB = Skin().defaultResolver.Get();
    for (ComPtr<IXMLDOMNode> node = FirstChild(root); node; node = NextSibling(node.Get())) {
        ComPtr<IXMLDOMElement> section = AsElement(node.Get());
        if (!section)
            continue;
        const std::wstring name = NameOf(section.Get()).baseName;
        HRESULT hr = S_OK;
        if (name == L"background")
            hr = theme.ParseBackground(section.Get(), resolverA);
        else if (name == L"waitcursor")
            hr = theme.ParseWaitCursor(section.Get(), base);
        else if (name == L"fonts")
            hr = theme.ParseFonts(section.Get(), &engine_);
        else if (name == L"imagedefs")
            hr = theme.ParseImageDefs(section.Get(), &engine_, resolverA, resolverB);
        else if (name == L"controls")
            hr = DefineControls(section.Get(), resolverA, resolverB);
        else if (name == L"effects")
            hr = ParseEffectsSection(theme, section.Get(), engine_.Frame().DisplayMode(), Skin().effects,
                                     static_cast<IOsdScreenService*>(&engine_.Draw()), resolverA, resolverB);
        else if (name == L"pages")
            hr = ParsePageClasses(section.Get(), base, resolverA, downloader);
        else if (name == L"sounds")
            hr = theme.ParseSounds(section.Get(), &engine_, resolverA, resolverB);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT ThemeResources::DefineControls(IXMLDOMElement* section, ResourceResolver* resolverA,
                                       ResourceResolver* resolverB)
{
    Theme* theme = CurrentTheme();
    if (!theme || !section)
        return E_UNEXPECTED;
    for (ComPtr<IXMLDOMNode> node = FirstChild(section); node; node = NextSibling(node.Get())) {
        // Comments and processing instructions between the classes are no classes.
        ComPtr<IXMLDOMElement> element = AsElement(node.Get());
        if (!element)
            continue;
        const ElementName name = NameOf(element.Get());
        const std::optional<std::wstring> className = ElementAttributeText(element.Get(), L"class");
        if (!className) {
            GetTraceLog().Info((L"Control " + name.Describe() + L" missing class name").c_str());
            continue;
        }
        PageObjectEntry* entry = theme->AddControlClass(className->c_str(), name.baseName.c_str(),
                                                        name.nameSpace.empty() ? nullptr : name.nameSpace.c_str());
        if (!entry)
            return E_OUTOFMEMORY;
        if (!entry->object) {
            ComPtr<IControlElement> prototype;
            if (FAILED(engine_.Plugins().CreateControl(name.baseName.c_str(), name.nameSpace.c_str(), nullptr,
                                                       &prototype))) {
                theme->RemoveControlClass(entry);
                GetTraceLog().Info(
                    (L"Control class " + *className + L" " + name.Describe() + L" cannot be created").c_str());
                continue;
            }
            entry->object = std::move(prototype);
        }
        if (HRESULT hr = entry->object->LoadProperties(element.Get(), resolverA, resolverB); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT ThemeResources::ParsePageClasses(IXMLDOMElement* section, const std::wstring& base, ResourceResolver* resolverA,
                                         PageDownloader* downloader)
{
    Theme* theme = CurrentTheme();
    if (!theme || !section)
        return E_UNEXPECTED;
    for (ComPtr<IXMLDOMNode> node = FirstChild(section); node; node = NextSibling(node.Get())) {
        ComPtr<IXMLDOMElement> element = AsElement(node.Get());
        if (!element || NameOf(element.Get()).baseName != L"page")
            continue;
        const std::optional<std::wstring> className = ElementAttributeText(element.Get(), L"class");
        if (!className)
            return E_UNEXPECTED;
        Page* page = theme->AddPage(&engine_, className->c_str());
        if (!page)
            return E_OUTOFMEMORY;
        if (HRESULT hr = page->ParsePageElement(element.Get(), base, resolverA, downloader); FAILED(hr))
            return hr;
    }
    return S_OK;
}
