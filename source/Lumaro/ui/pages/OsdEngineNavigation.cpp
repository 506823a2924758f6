// The engine's page stack: navigation forward and back, the page loader, the hand-over
// of pages made on the page-creation worker, and unloading everything.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/pages/PageSourceErrors.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/pages/SoundResource.h"
#include "Lumaro/ui/skin/Theme.h"
#include "common/PropertyBag.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"
#include "platform/xml/ElementAttribute.h"
#include "platform/xml/XmlDom.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

namespace {

// The bag a script passed: a VT_DISPATCH or VT_UNKNOWN that answers ILumaroPropertyBag.
ComPtr<ILumaroPropertyBag> BagOf(const VARIANT& value)
{
    ComPtr<ILumaroPropertyBag> bag;
    IUnknown* object = nullptr;
    if (value.vt == VT_DISPATCH)
        object = value.pdispVal;
    else if (value.vt == VT_UNKNOWN)
        object = value.punkVal;
    if (object)
        object->QueryInterface(ILumaroPropertyBag::Iid, reinterpret_cast<void**>(&bag));
    return bag;
}

void Rewind(IStream* stream)
{
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
}

// The bag an entry's OnExit left in its stream (an empty bag when none was saved).
ComPtr<ILumaroPropertyBag> ReadSavedBag(PageStackEntry& entry)
{
    ComPtr<ILumaroPropertyBag> bag;
    if (entry.stateStream) {
        Rewind(entry.stateStream.Get());
        STATSTG statistics{};
        if (SUCCEEDED(entry.stateStream->Stat(&statistics, STATFLAG_NONAME)) && statistics.cbSize.QuadPart > 0)
            PropertyBag::LoadFromStream(entry.stateStream.Get(), std::wstring(), &bag);
    }
    if (!bag)
        PropertyBag::CreateInstance(&bag);
    return bag;
}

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

// The page an engine loads on this thread: the interface thread and the page-creation
// worker each load their own.
struct ThreadLoadingPage {
    const OsdEngine* engine = nullptr;
    Page* page = nullptr;
};
thread_local ThreadLoadingPage loadingOnThread;

// Sets a flag for its scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

OsdEngine::LoadingPageScope::LoadingPageScope(const OsdEngine& engine, Page* page)
        : savedEngine_(loadingOnThread.engine),
          savedPage_(loadingOnThread.page)
{
    loadingOnThread = ThreadLoadingPage{&engine, page};
}

OsdEngine::LoadingPageScope::~LoadingPageScope()
{
    loadingOnThread = ThreadLoadingPage{savedEngine_, savedPage_};
}

Page* OsdEngine::LoadingPage() const
{
    return loadingOnThread.engine == this ? loadingOnThread.page : nullptr;
}

HRESULT OsdEngine::Navigate(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag, VARIANT_BOOL fStartSequence,
                            VARIANT_BOOL fAsync)
{
    if (inInitPage_)
        return S_OK;
    CancelPendingPage();
    const ComPtr<ILumaroPropertyBag> bag = BagOf(propbag);
    const std::wstring name(BstrView(bstrPage));
    return CreatePage(name.c_str(), param1, param2, bag.Get(), fStartSequence, fAsync != VARIANT_FALSE, false, false,
                      nullptr);
}

HRESULT OsdEngine::NavigateJump(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag,
                                VARIANT_BOOL fStartSequence, VARIANT_BOOL fChangePage)
{
    if (inInitPage_)
        return S_OK;
    CancelPendingPage();
    const ComPtr<ILumaroPropertyBag> bag = BagOf(propbag);
    const std::wstring name(BstrView(bstrPage));
    return CreatePage(name.c_str(), param1, param2, bag.Get(), fStartSequence, false, true,
                      fChangePage != VARIANT_FALSE, nullptr);
}

HRESULT OsdEngine::Back(LONG nStep)
{
    if (inInitPage_)
        return S_OK;
    if (CancelPendingPage())
        return S_OK;
    const LONG steps = std::min<LONG>(nStep, current_);
    if (steps <= 0)
        return S_OK;
    HideLoadingProgress(false);
    const int target = current_ - static_cast<int>(steps);
    const int old = current_;
    current_ = target;
    PageStackEntry& entry = *stack_[target];
    ComPtr<ILumaroPropertyBag> bag;
    {
        ScriptContextScope context(*this, &entry);
        entry.AttachWaitWindows(this);
        bag = ReadSavedBag(entry);
        PreparePageForShow(*entry.page);
    }
    SaveAndLeave(old, false);
    entry.compacted = false;
    {
        ScriptContextScope context(*this, &entry);
        entry.page->CallRestorePageState(bag.Get());
    }
    DropPendingPage();
    if (old < static_cast<int>(stack_.size())) {
        Page* leaving = stack_[old]->page;
        SetPendingPage(leaving);
        leaving->StartTransition(kExitBackward);
    }
    shown_ = target;
    nextEnterKind_ = kEnterBackward;
    inputBlocked_ = true;
    // What the removed pages acquired goes once the page left has played its exit.
    const ResourceCheckpoint removed = stack_[target + 1]->checkpoint;
    RemoveEntriesFrom(target + 1);
    Resources().KeepLeftCheckpoint(removed);
    return S_OK;
}

HRESULT OsdEngine::EndSequence()
{
    for (int index = current_; index >= 0; --index) {
        if (stack_[index]->startSequence != VARIANT_FALSE)
            return Back(current_ - index + 1);
    }
    return Back(1);
}

HRESULT OsdEngine::GetCurrentPage(BSTR* pbstrPage)
{
    if (!pbstrPage)
        return E_POINTER;
    if (current_ < 0)
        return S_OK;
    *pbstrPage = SysAllocString(stack_[current_]->page->Name().c_str());
    return *pbstrPage ? S_OK : E_OUTOFMEMORY;
}

HRESULT OsdEngine::IsTop(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = current_ == static_cast<int>(stack_.size()) - 1 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT OsdEngine::IsBottom(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = current_ == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT OsdEngine::GoBottom()
{
    if (stack_.empty())
        return E_FAIL;
    return Back(current_);
}

HRESULT OsdEngine::Refresh()
{
    if (frame_)
        frame_->Redraw();
    return S_OK;
}

HRESULT OsdEngine::IsOSDOn(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = osdShown_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT OsdEngine::ShowOSD(VARIANT_BOOL f)
{
    SetOsdVisible(f != VARIANT_FALSE);
    return S_OK;
}

void OsdEngine::SetOsdVisible(bool visible)
{
    if (osdShown_ == visible)
        return;
    osdShown_ = visible;
    if (current_ >= 0)
        stack_[current_]->page->StartTransition(visible ? kShow : kHide);
}

HRESULT OsdEngine::CreatePage(const wchar_t* pageName, const VARIANT& param1, const VARIANT& param2,
                              ILumaroPropertyBag* bag, VARIANT_BOOL startSequence, bool async, bool jump,
                              bool changePage, Page* readyPage)
{
    const std::wstring name = pageName ? pageName : L"";
    if (name.empty() && !readyPage)
        return E_INVALIDARG;
    PageStackEntryPtr entry(new (std::nothrow) PageStackEntry);
    if (!entry)
        return E_OUTOFMEMORY;
    // Replacing the current page needs one to replace.
    changePage = changePage && current_ >= 0;
    int target = current_ + 1;
    if (changePage) {
        target = current_;
        HideLoadingProgress(false);
        SaveAndLeave(current_, false);
    }
    if (target < static_cast<int>(stack_.size()))
        Resources().RestoreCheckpoint(stack_[target]->checkpoint);
    RemoveEntriesFrom(target);
    CompactBelowTop();

    Page* page = readyPage;
    if (page) {
        page->AddRef();
    } else if (async) {
        // The hand-over and the wait-cursor countdown are set before the job is queued:
        // the worker may finish it before this thread runs again.
        {
            CriticalSectionLock hold(engineLock_);
            asyncCursorCountdown_ = kWaitCursorDelay;
            handOver_.ready = false;
            handOver_.startSequence = VARIANT_FALSE;
            handOver_.result = S_OK;
        }
        const HRESULT hr = pageQueue_.Add(MakePageCreateJob(name, param1, param2, bag, startSequence));
        if (FAILED(hr)) {
            CriticalSectionLock hold(engineLock_);
            asyncCursorCountdown_ = 0;
        } else {
            creatingPage_ = true;
        }
        return hr;
    } else if (FAILED(LoadPage(name, param1, param2, bag, nullptr, &page))) {
        page = nullptr;
    }
    entry->checkpoint = Resources().TakeCheckpoint();
    entry->startSequence = startSequence;

    // A failed creation: with changePage the entry below comes back as by Back.
    auto fail = [&](HRESULT failure) {
        if (changePage && current_ >= 1) {
            --current_;
            shown_ = -1;
            PageStackEntry& below = *stack_[current_];
            ComPtr<ILumaroPropertyBag> saved;
            {
                ScriptContextScope context(*this, &below);
                saved = ReadSavedBag(below);
                PreparePageForShow(*below.page);
            }
            below.compacted = false;
            {
                ScriptContextScope context(*this, &below);
                below.page->CallRestorePageState(saved.Get());
            }
            DropPendingPage();
            below.page->StartTransition(kEnterBackward);
            shown_ = current_;
            inputBlocked_ = false;
        }
        current_ = std::min(current_, static_cast<int>(stack_.size()) - 1);
        if (shown_ >= static_cast<int>(stack_.size()))
            shown_ = -1;
        if (page) {
            page->SetEntry(nullptr);
            page->Release();
        }
        return failure;
    };

    if (!page)
        return fail(E_FAIL);
    page->CreateScriptPage();
    Resources().LoadPendingSounds();
    entry->page = page;
    page->SetEntry(entry.get());
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &entry->stateStream);
    if (FAILED(hr))
        return fail(hr);
    PreparePageForShow(*page);
    try {
        stack_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return fail(E_OUTOFMEMORY);
    }
    PageStackEntry* pushed = stack_.back().get();
    if (changePage) {
        shown_ = -1;
    } else {
        HideLoadingProgress(false);
        SaveAndLeave(current_, true);
    }
    current_ = static_cast<int>(stack_.size()) - 1;
    {
        FlagScope initPage(inInitPage_);
        ScriptContextScope context(*this, pushed);
        page->CallInitPage(param1, param2, bag);
    }
    DropPendingPage();
    page->SetInitialFocus();
    if (current_ > 0 && !jump) {
        Page* below = stack_[current_ - 1]->page;
        SetPendingPage(below);
        below->StartTransition(kExitForward);
        nextEnterKind_ = kEnterForward;
        inputBlocked_ = true;
    }
    shown_ = current_;
    return S_OK;
}

HRESULT OsdEngine::ReadPageFile(Page*& page, const std::wstring& path, PageDownloader* downloader)
{
    ComPtr<IXMLDOMElement> root;
    std::wstring folder;
    ComPtr<IStream> downloaded;
    if (HasHttpScheme(path)) {
        // A remote page comes through the downloader, with the navigation's query.
        if (HRESULT hr = Resources().ResolvePageUrl(path, downloader, 1, &folder, &downloaded); FAILED(hr))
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
    ComPtr<ResourceResolver> resolver = Resources().GetResourceResolver(folder);
    HRESULT hr = S_OK;
    if (className) {
        // A page class of the global theme, or of a theme of the page's own over it.
        std::unique_ptr<Theme> own;
        Theme* theme = &Resources().GlobalTheme();
        if (style) {
            own = std::make_unique<Theme>();
            if (SUCCEEDED(hr = Resources().GlobalTheme().CopyInto(*own)))
                hr = Resources().LoadStyleXml(*own, *style, folder, resolver.Get(), nullptr);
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
            if (FAILED(hr = Resources().GlobalTheme().CopyInto(*own)))
                return hr;
            page->SetTheme(own.release(), true);
        }
        if (FAILED(hr = Resources().LoadStyleXml(*page->PageTheme(), *style, folder, resolver.Get(), nullptr)))
            return hr;
    }
    page->SetFile(path);
    return page->ParsePageElement(root.Get(), folder, resolver.Get(), downloader);
}

HRESULT OsdEngine::LoadPage(const std::wstring& pageName, const VARIANT& param1, const VARIANT& param2,
                            ILumaroPropertyBag* bag, PageCreateJob* job, Page** page)
{
    *page = nullptr;
    if (hooks_.beforePageLoad)
        hooks_.beforePageLoad(pageName);
    if (job && job->cancelled)
        return E_ABORT;
    Page* created = new (std::nothrow) Page(this);
    if (!created)
        return E_OUTOFMEMORY;
    created->SetName(pageName);
    created->SetTheme(&Resources().GlobalTheme(), false);
    HRESULT hr = S_OK;
    // Fetches a remote page and what it names, only from trusted hosts; cancelling the
    // job stops a download under way.
    PageDownloader downloader(*this, bag, job);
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
    if (SUCCEEDED(hr) && LoadPageImages(*created, downloader) == E_ABORT)
        hr = E_ABORT;
    if (SUCCEEDED(hr)) {
        const SoundLoadContext context{this, remote ? &downloader : nullptr};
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

void OsdEngine::SaveAndLeave(int index, bool forward)
{
    if (index < 0 || index >= static_cast<int>(stack_.size()))
        return;
    PageStackEntry& entry = *stack_[index];
    ScriptContextScope context(*this, &entry);
    const int saved = current_;
    current_ = index;
    ComPtr<ILumaroPropertyBag> bag;
    if (entry.stateStream) {
        Rewind(entry.stateStream.Get());
        entry.stateStream->SetSize(ULARGE_INTEGER{});
    }
    PropertyBag::CreateInstance(&bag);
    entry.page->CallOnExit(bag.Get(), forward);
    if (entry.stateStream && bag)
        PropertyBag::SaveToStream(entry.stateStream.Get(), bag.Get());
    current_ = saved;
}

bool OsdEngine::CancelPendingPage()
{
    bool cancelled = pageQueue_.Clear();
    // What was typed ahead for the page goes with it.
    if (std::exchange(creatingPage_, false))
        heldInput_.Clear();
    CriticalSectionLock hold(engineLock_);
    if (handOver_.ready)
        cancelled = true;
    ClearHandOver();
    if (asyncCursorShown_) {
        ShowWaitCursorNested(false);
        asyncCursorShown_ = false;
    }
    asyncCursorCountdown_ = 0;
    return cancelled;
}

HRESULT OsdEngine::RunJob(PageCreateJob& job, std::mutex& queueLock)
{
    Page* page = nullptr;
    const HRESULT hr = LoadPage(job.pageName, job.param1, job.param2, job.propertyBag.Get(), &job, &page);
    std::lock_guard queueHold(queueLock);
    CriticalSectionLock engineHold(engineLock_);
    if (job.cancelled) {
        if (page)
            page->Release();
        return hr;
    }
    ClearHandOver();
    handOver_.ready = true;
    handOver_.startSequence = job.startSequence;
    handOver_.result = hr;
    handOver_.pageName = job.pageName;
    handOver_.param1 = job.param1;
    handOver_.param2 = job.param2;
    handOver_.bag = job.propertyBag;
    handOver_.page = SUCCEEDED(hr) ? page : nullptr;
    if (asyncCursorShown_) {
        ShowWaitCursorNested(false);
        asyncCursorShown_ = false;
    }
    asyncCursorCountdown_ = 0;
    return hr;
}

void OsdEngine::ClearHandOver()
{
    if (handOver_.page)
        handOver_.page->Release();
    handOver_ = PageHandOver{};
}

void OsdEngine::RemoveEntriesFrom(int index)
{
    index = std::max(index, 0);
    while (static_cast<int>(stack_.size()) > index) {
        PageStackEntryPtr entry = std::move(stack_.back());
        stack_.pop_back();
        Page* page = entry->page;
        {
            ScriptContextScope context(*this, entry.get());
            entry->CloseWaitWindows();
            if (page == pendingPage_)
                pendingRemoved_ = true;
            else
                page->CallUnload();
        }
        page->SetEntry(nullptr);
        page->Release();
    }
}

void OsdEngine::CompactBelowTop()
{
    const int last = static_cast<int>(stack_.size()) - static_cast<int>(kCompactDepth);
    for (int index = 0; index <= last && index < static_cast<int>(stack_.size()); ++index) {
        PageStackEntry& entry = *stack_[index];
        if (entry.compacted)
            continue;
        entry.compacted = true;
        ScriptContextScope context(*this, &entry);
        entry.page->CallCompact();
    }
}

void OsdEngine::PreparePageForShow(Page& page)
{
    PrepareResources(&page);
    page.ApplyOverscanMargins(maximized_);
    // Laid out for the raster: until then its controls have no rectangles and draw nothing.
    if (rasterWidth_ > 0 && rasterHeight_ > 0)
        page.UpdateLayout();
}

void OsdEngine::DropPendingPage()
{
    Page* page = std::exchange(pendingPage_, nullptr);
    if (!page)
        return;
    const bool removed = std::exchange(pendingRemoved_, false);
    page->CallPostExit();
    if (removed)
        page->CallUnload();
    page->Release();
    if (removed)
        Resources().FreeLeftResources();
}

void OsdEngine::CompleteExchange()
{
    Page* shownPage = shown_ >= 0 && shown_ < static_cast<int>(stack_.size()) ? stack_[shown_]->page : nullptr;
    // The page left goes once its exit transition is over (at once on the Xcard, which
    // draws no transitions); the page shown then starts its enter transition.
    if (pendingPage_ && (displayMode_ == osmXcard || !pendingPage_->HasVisibleContent())) {
        if (pendingPage_ != shownPage)
            pendingPage_->ResetRootGroup();
        if (shownPage)
            shownPage->StartTransition(nextEnterKind_);
        DropPendingPage();
    }
    // Input reaches the page shown once its enter transition is over too.
    if (!pendingPage_ && inputBlocked_ && (!shownPage || !shownPage->HasVisibleContent()))
        inputBlocked_ = false;
}

void OsdEngine::UnloadAll()
{
    HideLoadingProgress(false);
    if (pendingPage_) {
        pendingPage_->ResetRootGroup();
        DropPendingPage();
    }
    if (current_ >= 0 && current_ < static_cast<int>(stack_.size())) {
        Page* current = stack_[current_]->page;
        SaveAndLeave(current_, false);
        current->CallPostExit();
        current->ResetRootGroup();
    }
    for (PageStackEntryPtr& entry : stack_) {
        {
            ScriptContextScope context(*this, entry.get());
            entry->CloseWaitWindows();
            entry->page->CallUnload();
        }
        entry->page->SetEntry(nullptr);
        entry->page->Release();
        entry.reset();
    }
    stack_.clear();
    current_ = -1;
    shown_ = -1;
    if (Page* chrome = std::exchange(chromePage_, nullptr)) {
        ScriptContextScope context(*this, chromeContext_.get());
        chrome->CallOnExit(nullptr, false);
        chrome->CallPostExit();
        chrome->CallUnload();
        chrome->Release();
    }
    if (chromeContext_)
        chromeContext_->CloseWaitWindows();
    chromeContext_.reset();
    pageQueue_.Clear();
    thumbnailQueue_.Clear();
    imageLoadQueue_.Clear();
    pageQueue_.Stop();
    thumbnailQueue_.Stop();
    imageLoadQueue_.Stop();
    pageTable_.clear();
    creatingPage_ = false;
    heldInput_.Clear();
    {
        CriticalSectionLock hold(engineLock_);
        ClearHandOver();
    }
    Resources().ReleaseResourceTables();
}

void OsdEngine::SetChromePage(Page* page)
{
    if (chromePage_)
        chromePage_->Release();
    chromePage_ = page;
    if (page) {
        page->AddRef();
        if (chromeContext_)
            chromeContext_->CloseWaitWindows();
        chromeContext_.reset(new PageStackEntry);
    }
}

IDispatch* OsdEngine::ChromeScriptDispatch() const
{
    return chromePage_ ? chromePage_->ScriptPage() : nullptr;
}

const PageTableEntry* OsdEngine::FindPageEntry(const std::wstring& name) const
{
    const auto found =
        std::lower_bound(pageTable_.begin(), pageTable_.end(), name,
                         [](const PageTableEntry& entry, const std::wstring& key) { return entry.name < key; });
    return found != pageTable_.end() && found->name == name ? &*found : nullptr;
}

const PageTableEntry* OsdEngine::InsertPageEntry(PageTableEntry entry)
{
    const auto at =
        std::lower_bound(pageTable_.begin(), pageTable_.end(), entry.name,
                         [](const PageTableEntry& existing, const std::wstring& key) { return existing.name < key; });
    if (at != pageTable_.end() && at->name == entry.name)
        return &*at;
    try {
        return &*pageTable_.insert(at, std::move(entry));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
