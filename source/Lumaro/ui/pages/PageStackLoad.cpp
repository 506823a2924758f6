// The page loader: a page's files read (page classes cloned, a page's own style over the
// global theme, web pages through the downloader), then its load, pictures and sounds, on
// the interface thread or the page-creation worker.
#include "Lumaro/ui/pages/PageStack.h"

#include "Lumaro/ui/EngineQueues.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/pages/PageSourceErrors.h"
#include "Lumaro/ui/pages/SoundResource.h"
#include "Lumaro/ui/skin/Theme.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "platform/com/Bstr.h"
#include "platform/xml/ElementAttribute.h"
#include "platform/xml/XmlDom.h"

#include <memory>
#include <new>
#include <optional>

namespace {

// The text of a file's line, counted from 1; empty when the file has no such line.
std::wstring LineOfFile(const std::wstring& path, LONG line)
{
    ComPtr<IStream> file;
    if (FAILED(SHCreateStreamOnFile(path.c_str(), STGM_READ, &file)))
        return {};
    return LineOfStream(file.Get(), line);
}

// The document element of one page file, read from the stream when there is one (a
// downloaded page); a parse error is logged and gives E_FAIL.
HRESULT ReadPageDocument(const std::wstring& path, IStream* stream, ComPtr<IXMLDOMElement>& root)
{
    ComPtr<IXMLDOMDocument2> document;
    HRESULT hr = CreateDomDocument(&document);
    if (FAILED(hr))
        return hr;
    document->put_async(VARIANT_FALSE);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hr = stream ? document->load(Variant(static_cast<IUnknown*>(stream)), &loaded)
                : document->load(Variant(path.c_str()), &loaded);
    if (FAILED(hr) || loaded == VARIANT_FALSE) {
        ComPtr<IXMLDOMParseError> error;
        LONG line = 0;
        Bstr reason;
        if (SUCCEEDED(document->get_parseError(&error)) && error) {
            error->get_line(&line);
            error->get_reason(&reason);
        }
        OsdEngine::LogXmlParseError(line, reason.Get(),
                                    (stream ? LineOfStream(stream, line) : LineOfFile(path, line)).c_str());
        return E_FAIL;
    }
    hr = document->get_documentElement(&root);
    return FAILED(hr) || !root ? E_FAIL : S_OK;
}

// The page a stack loads on this thread: the interface thread and the page-creation
// worker each load their own.
struct ThreadLoadingPage {
    const PageStack* pages = nullptr;
    Page* page = nullptr;
};
thread_local ThreadLoadingPage loadingOnThread;

} // namespace

PageStack::LoadingPageScope::LoadingPageScope(const PageStack& pages, Page* page)
        : savedPages_(loadingOnThread.pages),
          savedPage_(loadingOnThread.page)
{
    loadingOnThread = ThreadLoadingPage{&pages, page};
}

PageStack::LoadingPageScope::~LoadingPageScope()
{
    loadingOnThread = ThreadLoadingPage{savedPages_, savedPage_};
}

Page* PageStack::LoadingPage() const
{
    return loadingOnThread.pages == this ? loadingOnThread.page : nullptr;
}

HRESULT PageStack::ReadPageFile(Page*& page, const std::wstring& path, PageDownloader* downloader)
{
    ComPtr<IXMLDOMElement> root;
    std::wstring folder;
    ComPtr<IStream> downloaded;
    if (HasHttpScheme(path)) {
        // A remote page comes through the downloader, with the navigation's query.
        if (HRESULT hr = engine_.Resources().ResolvePageUrl(path, downloader, 1, &folder, &downloaded); FAILED(hr))
            return hr;
    } else {
        const std::size_t slash = path.rfind(L'/');
        folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
    if (HRESULT hr = ReadPageDocument(path, downloaded.Get(), root); FAILED(hr))
        return hr;
    Bstr rootName;
    if (FAILED(root->get_baseName(&rootName)) || rootName.view() != L"page")
        return S_OK;
    const std::optional<std::wstring> style = ElementAttributeText(root.Get(), L"style");
    const std::optional<std::wstring> className = ElementAttributeText(root.Get(), L"class");
    ComPtr<ResourceResolver> resolver = engine_.Resources().GetResourceResolver(folder);
    HRESULT hr = S_OK;
    if (className) {
        // A page class of the global theme, or of a theme of the page's own over it.
        std::unique_ptr<Theme> own;
        Theme* theme = &engine_.Resources().GlobalTheme();
        if (style) {
            own = std::make_unique<Theme>();
            if (SUCCEEDED(hr = engine_.Resources().GlobalTheme().CopyInto(*own)))
                hr = engine_.Resources().LoadStyleXml(*own, *style, folder, resolver.Get(), nullptr);
            if (FAILED(hr))
                return hr;
            theme = own.get();
        }
        Page* pageClass = theme->FindPage(className->c_str());
        if (!pageClass) {
            GetTraceLog().Error(E_FAIL, (L"Cannot find page class " + *className).c_str());
            return E_FAIL;
        }
        Page* copy = nullptr;
        if (FAILED(hr = pageClass->Clone(&copy, false)))
            return hr;
        copy->SetName(page->Name());
        copy->SetLocal(page->IsLocal());
        copy->SetTheme(theme, own != nullptr);
        own.release();
        page->Release();
        page = copy;
    } else if (style) {
        // The page's own theme: the global one with the page's style file over it.
        if (!page->OwnsTheme()) {
            auto own = std::make_unique<Theme>();
            if (FAILED(hr = engine_.Resources().GlobalTheme().CopyInto(*own)))
                return hr;
            page->SetTheme(own.release(), true);
        }
        if (FAILED(hr = engine_.Resources().LoadStyleXml(*page->PageTheme(), *style, folder, resolver.Get(), nullptr)))
            return hr;
    }
    page->SetFile(path);
    return page->ParsePageElement(root.Get(), folder, resolver.Get(), downloader);
}

HRESULT PageStack::LoadPage(const std::wstring& pageName, const VARIANT& param1, const VARIANT& param2,
                            ILumaroPropertyBag* bag, PageCreateJob* job, Page** page)
{
    *page = nullptr;
    if (engine_.Hooks().beforePageLoad)
        engine_.Hooks().beforePageLoad(pageName);
    if (job && job->cancelled)
        return E_ABORT;
    Page* created = new (std::nothrow) Page(&engine_);
    if (!created)
        return E_OUTOFMEMORY;
    created->SetName(pageName);
    created->SetTheme(&engine_.Resources().GlobalTheme(), false);
    HRESULT hr = S_OK;
    // Fetches a remote page and what it names, only from trusted hosts; cancelling the
    // job stops a download under way.
    PageDownloader downloader(engine_, bag, job);
    downloader.param1 = Variant(param1);
    downloader.param2 = Variant(param2);
    const bool remote = HasHttpScheme(pageName);
    if (remote) {
        created->SetLocal(false);
        hr = ReadPageFile(created, pageName, &downloader);
    } else if (const PageTableEntry* found = FindPageEntry(pageName)) {
        created->SetLocal(true);
        for (const std::wstring& file : found->files) {
            hr = ReadPageFile(created, file);
            if (FAILED(hr))
                break;
        }
    } else {
        hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        // On either thread the page keeps what it acquires as its own until it is shown,
        // so that the entry's checkpoint, taken before, lies below it.
        LoadingPageScope loading(*this, created);
        hr = created->Load();
    }
    // Web pictures of the page come through its downloader; a cancelled job stops here.
    if (SUCCEEDED(hr) && engine_.Frame().LoadPageImages(*created, downloader) == E_ABORT)
        hr = E_ABORT;
    if (SUCCEEDED(hr)) {
        const SoundLoadContext context{&engine_, remote ? &downloader : nullptr};
        for (SoundResource* sound : created->Sounds()) {
            if (sound->Load(context) == E_ABORT) {
                hr = E_ABORT;
                break;
            }
        }
    }
    if (FAILED(hr)) {
        created->Unload();
        created->Release();
        return hr;
    }
    created->ReadMarginControls();
    *page = created;
    return S_OK;
}
