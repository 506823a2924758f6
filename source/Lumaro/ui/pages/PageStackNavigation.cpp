// Navigation along the page stack: forward, back and jumps as the script object "osd"
// asks for them, the leave of a page (its OnExit's bag kept in its entry), and the page
// made on the page-creation worker, handed over to the tick.
#include "Lumaro/ui/pages/PageStack.h"

#include "Lumaro/ui/EngineQueues.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/PropertyBag.h"
#include "platform/com/Bstr.h"

#include <algorithm>
#include <memory>
#include <new>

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
    // An object that does not answer the interface leaves the bag null, as a missing argument
    // does, so a script may pass any value without making the navigation fail.
    if (object)
        object->QueryInterface(ILumaroPropertyBag::Iid, reinterpret_cast<void**>(&bag));
    return bag;
}

// Reading and writing both move the stream's one position, so each use of a saved stream has to
// start from here.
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
        // CreatePage gives each entry an empty stream and SaveAndLeave truncates it before
        // writing, so a size of 0 means no bag was stored and loading is skipped.
        STATSTG statistics{};
        if (SUCCEEDED(entry.stateStream->Stat(&statistics, STATFLAG_NONAME)) && statistics.cbSize.QuadPart > 0)
            PropertyBag::LoadFromStream(entry.stateStream.Get(), std::wstring(), &bag);
    }
    if (!bag)
        PropertyBag::CreateInstance(&bag);
    return bag;
}

// Sets a flag for its scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    // Clears the flag instead of putting back its earlier value, so two scopes on the same flag
    // must not nest.
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

// Requests made while a page's InitPage runs are dropped but still answer S_OK. Otherwise a page
// still being created is given up first, so that the newest request wins.
HRESULT PageStack::Navigate(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag, VARIANT_BOOL fStartSequence,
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

// Always loads on the calling thread. The jump flag makes CreatePage skip the exit of the page
// below and the input block that goes with it.
HRESULT PageStack::NavigateJump(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag,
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

HRESULT PageStack::Back(LONG nStep)
{
    if (inInitPage_)
        return S_OK;
    // Cancelling a page not yet shown uses up the whole request: the user sees the current page
    // stay, whatever nStep was.
    if (CancelPendingPage())
        return S_OK;
    // Limits the move to the pages below. With current_ 3, nStep 5 gives 3 steps and target 0; on
    // the bottom page or an empty stack nothing is left to do.
    const LONG steps = std::min<LONG>(nStep, current_);
    if (steps <= 0)
        return S_OK;
    engine_.Waits().HideLoadingProgress(false);
    const int target = current_ - static_cast<int>(steps);
    const int old = current_;
    // Moved before any page code runs, so scripts of the target see it as current. The entries
    // above stay in the stack until the old page has saved its state and started its exit.
    current_ = target;
    PageStackEntry& entry = *stack_[target];
    ComPtr<ILumaroPropertyBag> bag;
    {
        ScriptContextScope context(engine_, &entry);
        entry.AttachWaitWindows(&engine_);
        bag = ReadSavedBag(entry);
        PreparePageForShow(*entry.page);
    }
    SaveAndLeave(old, false);
    entry.compacted = false;
    {
        ScriptContextScope context(engine_, &entry);
        entry.page->CallRestorePageState(bag.Get());
    }
    // The previous pending page must go before the page being left takes its place. That happens
    // ahead of RemoveEntriesFrom, which drops the left page's entry while its exit still has to
    // play.
    DropPendingPage();
    if (old < static_cast<int>(stack_.size())) {
        Page* leaving = stack_[old]->page;
        SetPendingPage(leaving);
        leaving->StartTransition(OsdEngine::kExitBackward);
    }
    shown_ = target;
    nextEnterKind_ = OsdEngine::kEnterBackward;
    engine_.Input().SetInputBlocked(true);
    // What the removed pages acquired goes once the page left has played its exit.
    const ResourceCheckpoint removed = stack_[target + 1]->checkpoint;
    // The checkpoint was copied first because its entry goes here. Going from 3 to 1 removes
    // entries 2 and 3, and entry 2's checkpoint, the lower one, covers both.
    RemoveEntriesFrom(target + 1);
    engine_.Resources().KeepLeftCheckpoint(removed);
    return S_OK;
}

// Leaves the sequence by going to the page below its start. With current_ 4 and the start at 2,
// Back(3) lands on 1. A start at 0 asks for one step too many, which Back limits to page 0.
// Without a marked start it is a single step back.
HRESULT PageStack::EndSequence()
{
    for (int index = current_; index >= 0; --index) {
        if (stack_[index]->startSequence != VARIANT_FALSE)
            return Back(current_ - index + 1);
    }
    return Back(1);
}

// The caller frees the returned string. On an empty stack the result is S_OK and the output is
// left untouched.
HRESULT PageStack::GetCurrentPage(BSTR* pbstrPage)
{
    if (!pbstrPage)
        return E_POINTER;
    if (current_ < 0)
        return S_OK;
    *pbstrPage = SysAllocString(stack_[current_]->page->Name().c_str());
    return *pbstrPage ? S_OK : E_OUTOFMEMORY;
}

// False while a page's OnExit runs on a forward move, since the new entry is already pushed above
// it. An empty stack, with current_ at -1, counts as top.
HRESULT PageStack::IsTop(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = current_ == static_cast<int>(stack_.size()) - 1 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PageStack::IsBottom(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = current_ == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// On the bottom page this takes no step, but Back still cancels a page being created.
HRESULT PageStack::GoBottom()
{
    if (stack_.empty())
        return E_FAIL;
    return Back(current_);
}

// Trims the stack, gets the page (ready-made, queued or loaded here), then pushes its entry, lets
// the old page leave and runs InitPage. A queued page returns early with nothing pushed; it comes
// in later as readyPage, when the name may be empty.
HRESULT PageStack::CreatePage(const wchar_t* pageName, const VARIANT& param1, const VARIANT& param2,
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
        // The replaced page has to run its OnExit now, while its entry is still in the stack. In
        // the other case the old page leaves only after the new one has been pushed.
        target = current_;
        engine_.Waits().HideLoadingProgress(false);
        SaveAndLeave(current_, false);
    }
    // Has to come before RemoveEntriesFrom, which destroys the entry holding the checkpoint.
    if (target < static_cast<int>(stack_.size()))
        engine_.Resources().RestoreCheckpoint(stack_[target]->checkpoint);
    RemoveEntriesFrom(target);
    CompactBelowTop();

    Page* page = readyPage;
    if (page) {
        // The stack takes a reference of its own; the hand-over keeps its one until ClearHandOver
        // releases it.
        page->AddRef();
    } else if (async) {
        // The hand-over and the wait-cursor countdown are set before the job is queued:
        // the worker may finish it before this thread runs again.
        {
            CriticalSectionLock hold(engine_.EngineLock());
            engine_.Waits().ArmAsyncCursor();
            handOver_.ready = false;
            handOver_.startSequence = VARIANT_FALSE;
            handOver_.result = S_OK;
        }
        const HRESULT hr = engine_.QueuePageCreation(MakePageCreateJob(name, param1, param2, bag, startSequence));
        if (FAILED(hr)) {
            CriticalSectionLock hold(engine_.EngineLock());
            engine_.Waits().DisarmAsyncCursor();
        } else {
            creatingPage_ = true;
        }
        return hr;
    } else if (FAILED(LoadPage(name, param1, param2, bag, nullptr, &page))) {
        page = nullptr;
    }
    // Taken before PreparePageForShow, so what showing the page acquires lies above the checkpoint
    // and is given back when the entry is removed.
    entry->checkpoint = engine_.Resources().TakeCheckpoint();
    entry->startSequence = startSequence;

    // A failed creation: with changePage the entry below comes back as by Back.
    auto fail = [&](HRESULT failure) {
        // The replaced entry is already gone. With current_ 2 the stack now holds 0 and 1, so page
        // 1 is restored and shown.
        if (changePage && current_ >= 1) {
            --current_;
            shown_ = -1;
            PageStackEntry& below = *stack_[current_];
            ComPtr<ILumaroPropertyBag> saved;
            {
                ScriptContextScope context(engine_, &below);
                saved = ReadSavedBag(below);
                PreparePageForShow(*below.page);
            }
            below.compacted = false;
            {
                ScriptContextScope context(engine_, &below);
                below.page->CallRestorePageState(saved.Get());
            }
            DropPendingPage();
            below.page->StartTransition(OsdEngine::kEnterBackward);
            shown_ = current_;
            engine_.Input().SetInputBlocked(false);
        }
        // Replacing the only page leaves an empty stack, and current_ goes from 0 to -1. After a
        // failed plain forward move it keeps its value.
        current_ = std::min(current_, static_cast<int>(stack_.size()) - 1);
        if (shown_ >= static_cast<int>(stack_.size()))
            shown_ = -1;
        if (page) {
            // The entry dies when CreatePage returns, but a handed-over page may outlive it and
            // must not point back to it.
            page->SetEntry(nullptr);
            page->Release();
        }
        return failure;
    };

    if (!page)
        return fail(E_FAIL);
    page->CreateScriptPage();
    engine_.Resources().LoadPendingSounds();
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
    // The unique pointer was moved into the stack, so the entry is reached through the stack from
    // here on.
    PageStackEntry* pushed = stack_.back().get();
    if (changePage) {
        shown_ = -1;
    } else {
        engine_.Waits().HideLoadingProgress(false);
        // With no earlier page current_ is -1 and SaveAndLeave returns at once.
        SaveAndLeave(current_, true);
    }
    current_ = static_cast<int>(stack_.size()) - 1;
    {
        // While this is set, Navigate, NavigateJump and Back do nothing, so InitPage cannot use
        // them to move the stack under the page being pushed.
        FlagScope initPage(inInitPage_);
        ScriptContextScope context(engine_, pushed);
        page->CallInitPage(param1, param2, bag);
    }
    DropPendingPage();
    page->SetInitialFocus();
    if (current_ > 0 && !jump) {
        Page* below = stack_[current_ - 1]->page;
        SetPendingPage(below);
        below->StartTransition(OsdEngine::kExitForward);
        nextEnterKind_ = OsdEngine::kEnterForward;
        engine_.Input().SetInputBlocked(true);
    }
    shown_ = current_;
    return S_OK;
}

void PageStack::SaveAndLeave(int index, bool forward)
{
    if (index < 0 || index >= static_cast<int>(stack_.size()))
        return;
    PageStackEntry& entry = *stack_[index];
    ScriptContextScope context(engine_, &entry);
    const int saved = current_;
    // OnExit must see the page being left as current. In a Back from 3 to 1, current_ is already
    // 1, becomes 3 for the call and then returns to 1.
    current_ = index;
    ComPtr<ILumaroPropertyBag> bag;
    if (entry.stateStream) {
        Rewind(entry.stateStream.Get());
        // Truncating keeps the tail of a longer earlier bag from staying behind a shorter new one.
        entry.stateStream->SetSize(ULARGE_INTEGER{});
    }
    PropertyBag::CreateInstance(&bag);
    entry.page->CallOnExit(bag.Get(), forward);
    if (entry.stateStream && bag)
        PropertyBag::SaveToStream(entry.stateStream.Get(), bag.Get());
    current_ = saved;
}

bool PageStack::CancelPendingPage()
{
    // The worker lets go of a job a moment after it has handed its page over: once the
    // tick has shown that page, the job the queue still holds is no load to cancel.
    const bool creating = std::exchange(creatingPage_, false);
    // CancelPageCreation stands first so that it is called even when creating is false.
    bool cancelled = engine_.CancelPageCreation() && creating;
    // What was typed ahead for the page goes with it.
    if (creating)
        engine_.Input().ClearHeldInput();
    CriticalSectionLock hold(engine_.EngineLock());
    // A page that is finished but not yet shown also counts as cancelled, and ClearHandOver
    // releases it.
    if (handOver_.ready)
        cancelled = true;
    ClearHandOver();
    engine_.Waits().EndAsyncCursor();
    return cancelled;
}

// Takes over the caller's reference to the page. It does not lock by itself, while CreatePage and
// CancelPendingPage touch the hand-over under the engine lock. A failed result is stored too, with
// a null page.
void PageStack::HandOver(const PageCreateJob& job, HRESULT result, Page* page)
{
    ClearHandOver();
    handOver_.ready = true;
    handOver_.startSequence = job.startSequence;
    handOver_.result = result;
    handOver_.pageName = job.pageName;
    handOver_.param1 = job.param1;
    handOver_.param2 = job.param2;
    handOver_.bag = job.propertyBag;
    handOver_.page = SUCCEEDED(result) ? page : nullptr;
}

void PageStack::ClearHandOver()
{
    if (handOver_.page)
        handOver_.page->Release();
    handOver_ = PageHandOver{};
}
