#pragma once
// The page stack of one engine and navigation along it: the entries and the page in
// front, the page left while its exit plays, the chrome page and its script context,
// the script context of the call running now, the page made on the page-creation
// worker until the tick shows it, the index of the theme's pages and the page and
// chrome clocks.
//
// It lives on the interface thread. The page-creation worker reads the page index and
// writes the hand-over slot (under the engine lock, which the worker takes after the
// queue's lock); the image-load worker reads the chrome clock, which is atomic.
#include "idl/LumaroOSD.h"
#include "platform/com/Variant.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OsdEngine;
class Page;
class PageDownloader;
class PageStackEntry;
struct PageCreateJob;

// A page of the skin and the XML files that make it (base file first, then mods').
struct PageTableEntry {
    std::wstring name;
    std::vector<std::wstring> files;
};

struct PageStackEntryDeleter {
    void operator()(PageStackEntry* entry) const;
};
using PageStackEntryPtr = std::unique_ptr<PageStackEntry, PageStackEntryDeleter>;

// What a finished page-creation job leaves for the tick.
struct PageHandOver {
    bool ready = false;
    VARIANT_BOOL startSequence = VARIANT_FALSE;
    Page* page = nullptr;
    HRESULT result = S_OK;
    std::wstring pageName;
    Variant param1;
    Variant param2;
    ComPtr<ILumaroPropertyBag> bag;
};

class PageStack {
public:
    // Pages this far below the top of the stack are compacted.
    static constexpr std::size_t kCompactDepth = 10;

    explicit PageStack(OsdEngine& engine);
    PageStack(const PageStack&) = delete;
    PageStack& operator=(const PageStack&) = delete;

    // The moves of the script object "osd" (pages/PageStackNavigation.cpp). Nothing
    // while a page's InitPage runs; a navigation cancels the page still being made.
    HRESULT Navigate(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag, VARIANT_BOOL fStartSequence,
                     VARIANT_BOOL fAsync);
    HRESULT NavigateJump(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag, VARIANT_BOOL fStartSequence,
                         VARIANT_BOOL fChangePage);
    HRESULT Back(LONG nStep);
    HRESULT EndSequence();
    HRESULT GetCurrentPage(BSTR* pbstrPage);
    HRESULT IsTop(VARIANT_BOOL* pf);
    HRESULT IsBottom(VARIANT_BOOL* pf);
    HRESULT GoBottom();

    // Navigation. readyPage is given only by the tick.
    HRESULT CreatePage(const wchar_t* pageName, const VARIANT& param1, const VARIANT& param2, ILumaroPropertyBag* bag,
                       VARIANT_BOOL startSequence, bool async, bool jump, bool changePage, Page* readyPage);
    // Reads one page file into the page: a page class ("class") is cloned and replaces
    // the page, a page's own "style" is read into a theme of its own over the global one.
    // A web address is fetched through the downloader (a trusted host only), and what
    // the page names comes through it too.
    HRESULT ReadPageFile(Page*& page, const std::wstring& path, PageDownloader* downloader = nullptr);
    // Loads and prepares a page without showing it; job is null when synchronous.
    HRESULT LoadPage(const std::wstring& pageName, const VARIANT& param1, const VARIANT& param2,
                     ILumaroPropertyBag* bag, PageCreateJob* job, Page** page);
    void SaveAndLeave(int index, bool forward);
    // True when a job or a finished page was cancelled.
    bool CancelPendingPage();
    // Finishes a page exchange whose exit transition is over: drops the page left and
    // starts the shown page's enter transition; lifts the input block once that is over
    // too. The drawing pass calls it before it draws, and the tick after its steps.
    void CompleteExchange();
    // Removes the stack's entries from the top down to index, unloading their pages.
    void RemoveEntriesFrom(int index);
    void CompactBelowTop();
    // Places the margin controls and lays out the root group of an entry's page.
    void PreparePageForShow(Page& page);
    // Runs PostExit (and Unload when removed from the stack) of the pending page and
    // releases it.
    void DropPendingPage();
    // A page becomes the pending one (a use more); null drops the pending page: its
    // PostExit runs (and Unload when it left the stack) and its use goes.
    void SetPendingPage(Page* page);
    Page* PendingPage() const { return pendingPage_; }
    // Leaves the current page, lets go of every entry and of the chrome page, each
    // unloaded in its own script context.
    void UnloadPages();

    // The page a finished page-creation job left (the engine lock held), and the tick's
    // step that shows it, or "naverr.page" for a failed one.
    void HandOver(const PageCreateJob& job, HRESULT result, Page* page);
    void ShowTickPage(LONG* code);
    // Lets go of the page a job left; under the engine lock.
    void ClearHandOver();
    // A page is being made on the worker for an asynchronous navigation, until the tick
    // shows it or it is cancelled.
    bool CreatingPage() const { return creatingPage_; }
    void SetCreatingPage(bool creating) { creatingPage_ = creating; }

    // The tick's steps (pages/PageStackTick.cpp): the clocks (the page clock stands while
    // paused), then the chrome page and, while the OSD shows, the current page.
    void AdvanceClocks(DWORD elapsed, bool pageClockPaused);
    bool PageClockPaused() const { return pageClockPaused_; }
    void TickPages(DWORD elapsed, bool osdShown, LONG* code);
    // The page's root group (unless groupsTick is clear) and then its script take the
    // elapsed time; a redraw either asks for sets code 1.
    void TickPage(Page& page, PageStackEntry* context, DWORD elapsed, bool groupsTick, LONG* code);
    std::uint64_t PageClock() const { return pageClock_; }
    std::uint64_t ChromeClock() const { return chromeClock_; }

    // The index of the theme's pages, by name.
    const PageTableEntry* FindPageEntry(const std::wstring& name) const;
    // Inserts the entry in name order, or gives the one already there.
    const PageTableEntry* InsertPageEntry(PageTableEntry entry);
    // Adds a file to the page of that name, a new entry in name order for a new name.
    void AddPageFile(const std::wstring& name, const std::wstring& file);
    void ClearPageTable() { pageTable_.clear(); }

    int CurrentIndex() const { return current_; }
    int ShownIndex() const { return shown_; }
    std::size_t StackSize() const { return stack_.size(); }
    PageStackEntry* StackEntry(std::size_t index) const { return stack_[index].get(); }
    const std::vector<PageStackEntryPtr>& Entries() const { return stack_; }
    // The entry and page in front, and the page shown (the one whose exchange runs);
    // null without one.
    PageStackEntry* CurrentEntry() const;
    Page* CurrentPage() const;
    Page* ShownPage() const;

    // The chrome (status) page, its script context and its script object, the script
    // item "status"; null without one.
    void SetChromePage(Page* page);
    Page* ChromePage() const { return chromePage_; }
    PageStackEntry* ChromeContext() const { return chromeContext_.get(); }
    IDispatch* ChromeScriptDispatch() const;

    PageStackEntry* ScriptContext() const { return scriptContext_; }
    void SetScriptContext(PageStackEntry* entry) { scriptContext_ = entry; }

    // Raised while a page moves the focus for the program; no control sound plays then.
    LONG FocusChangeCount() const { return focusChangeCount_; }
    void RaiseFocusChangeCount() { ++focusChangeCount_; }
    void LowerFocusChangeCount() { --focusChangeCount_; }

    // The page this engine loads on the calling thread (the page of a cloned site; the
    // interface thread and the page-creation worker each load their own).
    Page* LoadingPage() const;
    // Makes page the calling thread's loading page of the stack for its scope: what the
    // page acquires meanwhile is its own until it is shown.
    class LoadingPageScope {
    public:
        LoadingPageScope(const PageStack& pages, Page* page);
        ~LoadingPageScope();
        LoadingPageScope(const LoadingPageScope&) = delete;
        LoadingPageScope& operator=(const LoadingPageScope&) = delete;

    private:
        const PageStack* savedPages_;
        Page* savedPage_;
    };

private:
    OsdEngine& engine_;

    std::vector<PageStackEntryPtr> stack_;
    int current_ = -1;
    int shown_ = -1;
    Page* pendingPage_ = nullptr;
    bool pendingRemoved_ = false;
    LONG nextEnterKind_;
    bool creatingPage_ = false;

    // Script context.
    PageStackEntry* scriptContext_ = nullptr;
    PageStackEntryPtr chromeContext_;
    Page* chromePage_ = nullptr;
    bool inInitPage_ = false;
    LONG focusChangeCount_ = 0;

    PageHandOver handOver_;
    std::vector<PageTableEntry> pageTable_;

    // Clocks, in milliseconds, advanced by the tick on the interface thread. The
    // image-load worker reads the chrome clock too (it times an animated picture's frames
    // when it hands the picture to its layer), so that one is atomic.
    std::uint64_t pageClock_ = 0;
    std::atomic<std::uint64_t> chromeClock_{0};
    bool pageClockPaused_ = false;
};

// Raises the engine's focus-change counter for its scope.
class FocusChangeScope {
public:
    explicit FocusChangeScope(OsdEngine& engine);
    ~FocusChangeScope() { pages_.LowerFocusChangeCount(); }
    FocusChangeScope(const FocusChangeScope&) = delete;
    FocusChangeScope& operator=(const FocusChangeScope&) = delete;

private:
    PageStack& pages_;
};

// Makes an entry the engine's script context for its scope and restores the previous one.
class ScriptContextScope {
public:
    ScriptContextScope(OsdEngine& engine, PageStackEntry* context);
    ~ScriptContextScope() { pages_.SetScriptContext(saved_); }
    ScriptContextScope(const ScriptContextScope&) = delete;
    ScriptContextScope& operator=(const ScriptContextScope&) = delete;

private:
    PageStack& pages_;
    PageStackEntry* saved_;
};
