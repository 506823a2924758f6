// The play queue as the player drives it: starting and stopping queues, items and
// lists added to a temporary queue, playing a queue position (started through the frame
// window's WM_APP+12 so that the caller's list edits complete first), shuffle, the
// moves forward and backward through the queue, and the stop that removes the item
// that plays. The play order itself is the PlayQueue's.
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/player/engine/EngineBookmark.h"
#include "common/TraceLog.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Lumaro.h"
#include "platform/window/Messages.h"

namespace {

constexpr wchar_t kTemporaryPlaylistClass[] = L"object.item.playlistext";
// The play position travels in the message's WPARAM. PostPlayPosition sends it, and PlayQueueIndex
// is the step that plays such a position.
constexpr UINT kPlayQueueIndexMessage = WM_APP + 12;
// Further into a queue item than this, Previous (while stopped) restarts it.
constexpr int kRestartAfterSeconds = 10;

// A null item and a failed class query both count as "not derived", so callers may pass an item
// they never checked, as AdvanceQueue does when nothing played before.
bool QueueItemDerivesFrom(ISearchResultItem* item, const wchar_t* upnpClass)
{
    VARIANT_BOOL derived = VARIANT_FALSE;
    return item != nullptr && SUCCEEDED(item->IsDerivedFromClass(Bstr(upnpClass).Get(), &derived))
        && derived != VARIANT_FALSE;
}

bool IsDiscItem(ISearchResultItem* item)
{
    return QueueItemDerivesFrom(item, L"object.container.dvd") || QueueItemDerivesFrom(item, L"object.container.cd")
        || QueueItemDerivesFrom(item, L"object.item.vcd");
}

// Both ids as texts; a missing id is an empty text, so two missing ids are equal.
bool SameLibraryItem(ISearchResultItem* a, ISearchResultItem* b)
{
    Bstr deviceA, deviceB, idA, idB;
    a->GetDeviceId(&deviceA);
    b->GetDeviceId(&deviceB);
    a->GetId(&idA);
    b->GetId(&idB);
    return deviceA.view() == deviceB.view() && idA.view() == idB.view();
}

} // namespace

// False has two meanings: the list is of another class, or its class could not be read. Callers
// must look at result to tell them apart, because only the first permits replacing the list.
bool PlayerObject::IsTemporaryPlaylist(ILumaroPlaylist* list, HRESULT* result)
{
    Bstr listClass;
    *result = list->GetClass(&listClass);
    return SUCCEEDED(*result) && listClass.view() == kTemporaryPlaylistClass;
}

// Returns how many items the target accepted. A null list, or one that is no IListDataSink, gives
// 0, the same as a list whose items were all refused.
LONG PlayerObject::AddListItems(ILumaroPlaylist* target, IDispatch* list)
{
    ComPtr<IListDataSink> source;
    if (list == nullptr
        || FAILED(list->QueryInterface(IListDataSink::Iid, reinterpret_cast<void**>(source.GetAddressOf()))))
        return 0;
    LONG added = 0;
    target->StartPropertyChanges();
    // The count is read once, so the loop ends even if the source grows while items are being
    // added. An entry that can't be read is skipped and doesn't end the copy.
    const LONG count = source->GetCount();
    for (LONG index = 0; index < count; ++index) {
        ComPtr<ISearchResultItem> item;
        if (FAILED(source->GetItem(index, item.GetAddressOf())) || !item)
            continue;
        VARIANT_BOOL itemAdded = VARIANT_FALSE;
        if (SUCCEEDED(target->AddItem(item.Get(), &itemAdded)) && itemAdded != VARIANT_FALSE)
            ++added;
    }
    target->CommitListChanges(VARIANT_FALSE);
    return added;
}

// --- The queue's calls back --------------------------------------------------------

bool PlayerObject::QueueHost::IsShuffleOn()
{
    // Reads the player's flag at the moment of the call, so shuffle_ has to be up to date before
    // the queue is set or reordered.
    return player_.shuffle_ != VARIANT_FALSE;
}

void PlayerObject::QueueHost::StopForQueue()
{
    player_.ClearCurrentItem();
    player_.Send(ecStop, 1, 1);
}

void PlayerObject::QueueHost::PostPlayPosition(LONG position)
{
    // The flag is raised only when the message was really posted. PlayQueueIndex clears it; raised
    // after a failed post, it would keep QueueIdle false and items added later would not start.
    if (PostMessageW(player_.frameWindow_, kPlayQueueIndexMessage, static_cast<WPARAM>(position), 0))
        startPending = true;
    else
        GetTraceLog().ErrorInt(L"Play queue position not posted to the frame window", position);
}

void PlayerObject::QueueHost::FireQueueEvent(const wchar_t* name)
{
    player_.FireEvent(name);
}

HRESULT PlayerObject::ItemRemoved(LONG index)
{
    // The notices from the playlist are passed on so that the play order follows each edit. Stop
    // relies on this one: it removes the item that plays and leaves the reaction to the queue.
    queue_.Removed(index);
    return S_OK;
}

HRESULT PlayerObject::ItemInserted(LONG index)
{
    queue_.Inserted(index);
    return S_OK;
}

HRESULT PlayerObject::ItemMovedUp(LONG index)
{
    // The second argument is the direction: true for up, false for down.
    queue_.Moved(index, true);
    return S_OK;
}

HRESULT PlayerObject::ItemMovedDown(LONG index)
{
    queue_.Moved(index, false);
    return S_OK;
}

// --- Starting and stopping queues ---------------------------------------------------

void PlayerObject::SetQueueToNone()
{
    queue_.Set(nullptr);
}

void PlayerObject::ClearQueueFlags()
{
    // The fields are written directly and not through put_shuffle, so nothing is reordered and the
    // engine is sent nothing. Callers do this before they set the new queue, which therefore
    // starts unshuffled and without repeat.
    shuffle_ = repeatSingle_ = repeatList_ = VARIANT_FALSE;
}

HRESULT PlayerObject::StartTemporaryQueue()
{
    ComPtr<ILumaro> app = App();
    if (!app)
        return E_FAIL;
    ComPtr<ILumaroPlaylist> list;
    // If creation fails, the method returns before queue_.Set, so whatever queue was set before
    // stays in place.
    const HRESULT hr = app->CreatePlaylist(Bstr(L"").Get(), list.GetAddressOf());
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"Temporary play queue not created");
        return hr;
    }
    queue_.Set(list.Get());
    return hr;
}

HRESULT PlayerObject::StartQueue()
{
    return StartQueuePlaylist(nullptr);
}

// With a list, that list replaces the queue and its first item is posted to play. With null, a
// queue that can be edited is kept as it is, and otherwise an empty temporary one is started.
HRESULT PlayerObject::StartQueuePlaylist(ILumaroPlaylist* list)
{
    if (Starting())
        return E_FAIL;
    if (list != nullptr) {
        ClearCurrentItem();
        Send(ecStop, 0, 1);
        engine_.SetPlayerMode(playermodePlaylist);
        ClearQueueFlags();
        queue_.Set(list);
        if (queue_.Size() > 0)
            queueHost_.PostPlayPosition(0);
        return S_OK;
    }
    if (queue_) {
        VARIANT_BOOL editable = VARIANT_FALSE;
        // Only a definite "not editable" lets the queue be replaced. If the question itself fails,
        // the queue is kept, so a user's list isn't dropped on an error.
        if (FAILED(queue_.List()->IsEditable(&editable)) || editable != VARIANT_FALSE)
            return S_OK;
    }
    Send(ecStop, 0, 1);
    engine_.SetPlayerMode(playermodePlaylist);
    ClearQueueFlags();
    const HRESULT hr = StartTemporaryQueue();
    queue_.SetCurrent(queue_.Size() > 0 ? 0 : -1);
    return hr;
}

HRESULT PlayerObject::StopQueue()
{
    // The stop goes out while the queue is still set. Afterwards only playlist mode falls back to
    // single; another mode, such as CD, is left alone.
    Send(ecStop, 1, 1);
    SetQueueToNone();
    if (engine_.MediaKind() == playermodePlaylist)
        engine_.SetPlayerMode(playermodeSingle);
    return S_OK;
}

// On success the queue is a temporary playlist and the engine is in playlist mode. If the class of
// the present list can't be read, the error is returned with queue, flags and mode untouched.
HRESULT PlayerObject::EnsureTemporaryQueue()
{
    HRESULT hr = S_OK;
    if (queue_ && !IsTemporaryPlaylist(queue_.List(), &hr)) {
        if (FAILED(hr))
            return hr;
        // A stored playlist that plays is never extended: a new temporary list replaces it.
        Send(ecStop, 0, 1);
        SetQueueToNone();
    }
    // Reached both when there was no queue and when a stored playlist was just dropped above. An
    // existing temporary queue skips this and keeps its shuffle and repeat flags.
    if (!queue_) {
        ClearQueueFlags();
        hr = StartTemporaryQueue();
        queue_.SetCurrent(0);
    }
    if (SUCCEEDED(hr))
        engine_.SetPlayerMode(playermodePlaylist);
    return hr;
}

HRESULT PlayerObject::GetQueue(ILumaroPlaylist** queue)
{
    if (queue == nullptr)
        return E_POINTER;
    *queue = queue_.List();
    // The caller receives its own reference and must release it. Without a queue the result is
    // S_OK with a null pointer, so success alone doesn't mean there is a list.
    if (*queue != nullptr)
        (*queue)->AddRef();
    return S_OK;
}

// --- Adding to the queue -------------------------------------------------------------

HRESULT PlayerObject::AppendToQueue(ISearchResultItem* item, int, int)
{
    if (Starting())
        return E_FAIL;
    const HRESULT ensured = EnsureTemporaryQueue();
    if (FAILED(ensured))
        return ensured;
    ILumaroPlaylist* list = queue_.List();
    list->StartPropertyChanges();
    VARIANT_BOOL added = VARIANT_FALSE;
    const HRESULT hr = list->AddItem(item, &added);
    list->CommitListChanges(VARIANT_FALSE);
    FireEvent(PlayerEvent::kAddedToPlayQueue);
    LONG count = 0;
    list->get_Count(&count);
    // A first item is started by its insertion, so only a count above 1 needs a start here. With
    // four items queued and the player idle, a fifth gives count 5 and PlayQueue(4), the list
    // index of the new item.
    if (QueueIdle() && count > 1)
        PlayQueue(count - 1);
    return hr;
}

HRESULT PlayerObject::QueueList(IDispatch* list)
{
    ComPtr<IListDataSink> source;
    // Checked before EnsureTemporaryQueue, so that a list which can't be read doesn't cost the
    // user the stored playlist that plays.
    if (list == nullptr
        || FAILED(list->QueryInterface(IListDataSink::Iid, reinterpret_cast<void**>(source.GetAddressOf()))))
        return S_OK;
    const HRESULT hr = EnsureTemporaryQueue();
    if (FAILED(hr))
        return hr;
    // Must be read after EnsureTemporaryQueue, which may have put in a new list, and before the
    // items are added. The old count is the list index of the first new item: with 3 items before
    // and 2 added, these get 3 and 4, and PlayQueue(3) starts the first of them.
    LONG before = 0;
    queue_.List()->get_Count(&before);
    if (AddListItems(queue_.List(), list) == 0)
        return S_OK;
    FireEvent(PlayerEvent::kAddedToPlayQueue);
    // An empty queue started its first item on the first insertion.
    if (QueueIdle() && before > 0)
        PlayQueue(before);
    return S_OK;
}

// Gives the index in the list, not the position in the play order; PositionOf converts it. An item
// that isn't found, or no queue at all, is S_OK with -1.
HRESULT PlayerObject::GetQueueIndex(ISearchResultItem* item, LONG* index)
{
    if (item == nullptr)
        return E_INVALIDARG;
    if (index == nullptr)
        return E_POINTER;
    *index = -1;
    if (!queue_)
        return S_OK;
    LONG count = 0;
    queue_.List()->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<ISearchResultItem> entry;
        if (SUCCEEDED(queue_.List()->get_Item(i, entry.GetAddressOf())) && entry
            && SameLibraryItem(entry.Get(), item)) {
            *index = i;
            // When the same item is queued more than once, the first entry in list order is the
            // answer.
            break;
        }
    }
    return S_OK;
}

// --- Playing the queue -----------------------------------------------------------------

bool PlayerObject::QueueIdle() const
{
    // A start already posted counts as playing: items added meanwhile (a folder's songs
    // one by one) only extend the queue instead of each taking over in turn.
    return engine_.IsStopped() && !queueHost_.startPending;
}

// Takes a list index and turns it into a play position, which differs under shuffle. A negative
// index, or one without a position, plays from the current position.
HRESULT PlayerObject::PlayQueue(LONG index)
{
    if (index >= 0) {
        const int position = queue_.PositionOf(index);
        if (position >= 0)
            queue_.SetCurrent(position);
    }
    // Covers a queue that has no valid position, for instance one that AdvanceQueue ran past its
    // end: it starts again from position 0.
    if (!queue_.InRange(queue_.Current()))
        queue_.SetCurrent(0);
    queueHost_.PostPlayPosition(queue_.Current());
    return S_OK;
}

HRESULT PlayerObject::PlayQueueIndex(LONG position)
{
    // Cleared before playing, since the posted start has now arrived. Left set, it would make
    // QueueIdle report a busy player even after playback stops.
    queueHost_.startPending = false;
    queue_.SetCurrent(position);
    return PlayCurrentQueueItem();
}

HRESULT PlayerObject::PlayQueuedItem(ISearchResultItem* item)
{
    // Discs take the general Play path with automatic detection and return here, so the switch to
    // playlist mode below isn't applied to them.
    if (IsDiscItem(item))
        return Play(item, adAuto, psmStart);
    const HRESULT hr = PlaySingleItem(item, 0, psmStart);
    // The item path starts single items; what the queue started plays as the queue's.
    if (queue_)
        engine_.SetPlayerMode(playermodePlaylist);
    return hr;
}

HRESULT PlayerObject::PlayCurrentQueueItem()
{
    if (!queue_)
        return E_UNEXPECTED;
    // An empty queue or a position outside it is no error: nothing plays and S_OK is returned.
    if (!queue_.InRange(queue_.Current()))
        return S_OK;
    ComPtr<ISearchResultItem> item = queue_.ItemAt(queue_.Current());
    // An item that is missing or won't start is passed over. AdvanceQueue goes on from this
    // position, so one bad entry doesn't end the queue.
    if (!item || FAILED(PlayQueuedItem(item.Get())))
        AdvanceQueue(true);
    return S_OK;
}

void PlayerObject::AdvanceQueue()
{
    AdvanceQueue(true);
}

// Tries one position after another in the given direction until an item starts. It ends with a
// stop when it leaves the queue or, with list repeat, has gone round once. Without a queue, only
// the full stop event is fired.
void PlayerObject::AdvanceQueue(bool forward)
{
    if (!queue_) {
        FireEvent(PlayerEvent::kFullStop);
        return;
    }
    // Holds a reference of its own, because starting the next item may replace currentItem_. The
    // video test is made once here, so items that fail on the way don't change what counts as
    // played before.
    const ComPtr<ISearchResultItem> played = currentItem_;
    const bool playedVideo = QueueItemDerivesFrom(played.Get(), L"object.item.videoItem");
    bool firstPass = true;
    int first = 0;
    for (;;) {
        int next = queue_.Current();
        // A position already outside the queue isn't moved further away. In a queue of 3, going
        // forward from 2 gives 3, and a further call stays at 3 unless list repeat turns it into
        // 0.
        if (queue_.InRange(next))
            next += forward ? 1 : -1;
        if (repeatList_ != VARIANT_FALSE) {
            if (next >= queue_.Size())
                next = 0;
            else if (next < 0)
                next = queue_.Size() - 1;
        }
        // Round the whole queue without a playable item.
        if (!firstPass && next == first)
            break;
        // Remembers the first position tried, which is what ends the loop under list repeat. With
        // 3 unplayable items and the current position 2, the passes try 0, 1 and 2, then come to 0
        // again and stop.
        if (firstPass)
            first = next;
        firstPass = false;
        queue_.SetCurrent(next);
        if (!queue_.InRange(next))
            break;
        ComPtr<ISearchResultItem> item = queue_.ItemAt(next);
        HRESULT hr = E_FAIL;
        if (item) {
            // True only when a video follows a video, and only while PlayQueuedItem runs.
            // IsInVideoPlaylistTransition therefore answers true just to calls made during that
            // start.
            videoTransition_ = playedVideo && QueueItemDerivesFrom(item.Get(), L"object.item.videoItem");
            hr = PlayQueuedItem(item.Get());
            videoTransition_ = false;
        }
        if (SUCCEEDED(hr))
            return;
        // Ends the failed start before the next item is tried. The queue is tested again
        // afterwards because it may be gone by then, and the next pass needs it.
        Send(ecStop, 0, 0);
        if (!queue_)
            return;
    }
    Send(ecStop, 1, 1);
}

bool PlayerObject::TakeQueueItem(int index, std::wstring* path)
{
    // An audio CD's player asks for the tracks of the disc that plays.
    if (engine_.MediaKind() == playermodeCD) {
        // An empty resource means the disc has no such part to give; the current part is then left
        // as it was.
        const std::wstring part = DiscPartResource(index);
        if (part.empty())
            return false;
        MakeDiscPartCurrentAt(index);
        if (path != nullptr)
            *path = part;
        return true;
    }
    ComPtr<ISearchResultItem> item;
    if (!queue_ || index < 0 || FAILED(queue_.List()->get_Item(index, item.GetAddressOf())) || !item)
        return false;
    // Done only after the item was found, so a failed request leaves the current item alone. The
    // index counts in the list, hence the conversion to a play position below. This method makes
    // the item current but doesn't start it.
    ClearCurrentItem();
    MakeCurrent(item.Get(), 0);
    const int position = queue_.PositionOf(index);
    if (position >= 0)
        queue_.SetCurrent(position);
    if (path != nullptr)
        *path = resource_;
    return true;
}

// --- Moving through the queue ------------------------------------------------------------

LONG PlayerObject::JumpToBookmark(int direction)
{
    ILumaroBookmarks* bookmarks = itemData_.bookmarks.Get();
    // Zero tells Previous and Next that no jump took place, so that they fall back on their own
    // move. Direction 0 is backward and 1 forward.
    if (bookmarks == nullptr)
        return 0;
    LONG count = 0;
    bookmarks->get_Count(&count);
    std::vector<EngineBookmark> marks;
    for (LONG i = 0; i < count; ++i) {
        Bstr name;
        LONG seconds = 0;
        bookmarks->GetName(i, &name);
        bookmarks->GetTime(i, &seconds);
        marks.push_back({std::wstring(name.view()), seconds});
    }
    // The command carries a pointer to the local vector, so the receiver must be done with it
    // before Send returns and may not keep it.
    return Send(ecPlayBookmark, reinterpret_cast<LONG_PTR>(&marks), direction);
}

bool PlayerObject::MoveTakenBeforeEngine(bool forward)
{
    // A slideshow in the foreground takes the move for itself. One in the background is only
    // resumed, and the move still goes on to the player, unless an item is being started: then the
    // move is dropped.
    if (SlideshowInForeground()) {
        forward ? slideshow_.Next() : slideshow_.Previous();
        return true;
    }
    if (backgroundSlideshow_)
        slideshow_.Resume();
    return Starting();
}

HRESULT PlayerObject::Previous()
{
    if (MoveTakenBeforeEngine(false))
        return S_OK;
    const int mode = engine_.MediaKind();
    if (engine_.IsStopped()) {
        int elapsed = 0;
        if (mode == playermodePlaylist) {
            // elapsed stays 0 if the engine doesn't fill it, which leads to ecPrevious. At 10
            // seconds the move still goes back; from 11 on the item restarts.
            Send(ecGetElapsed, reinterpret_cast<LONG_PTR>(&elapsed));
            Send(elapsed > kRestartAfterSeconds ? ecRestartItem : ecPrevious);
        } else {
            Send(ecPrevious);
        }
        return S_OK;
    }
    // The order matters: first the engine's own answer on restarting, then an earlier bookmark,
    // and only then the item before. A single item has none before it and restarts instead.
    if (mode == playermodeSingle || mode == playermodePlaylist) {
        if (Send(ecTakePreviousWindow) == 1)
            Send(ecRestartItem);
        else if (JumpToBookmark(0) == 0) {
            if (mode == playermodeSingle)
                Send(ecRestartItem);
            else
                AdvanceQueue(false);
        }
    } else if (mode == playermodeDVD && Send(ecTakePreviousWindow) == 1) {
        Send(ecRestartItem);
    } else {
        Send(ecPrevious);
    }
    return S_OK;
}

HRESULT PlayerObject::Next()
{
    if (MoveTakenBeforeEngine(true))
        return S_OK;
    const int mode = engine_.MediaKind();
    if (engine_.IsStopped()) {
        if (mode == playermodePlaylist)
            AdvanceQueue(true);
        else
            Send(ecNext);
    } else if (mode == playermodeSingle) {
        // The result is ignored because a single item has no successor: without a bookmark to jump
        // to, Next does nothing.
        JumpToBookmark(1);
    } else if (mode == playermodePlaylist) {
        if (JumpToBookmark(1) == 0)
            AdvanceQueue(true);
    } else {
        Send(ecNext);
    }
    return S_OK;
}

HRESULT PlayerObject::Stop(VARIANT_BOOL removeNowPlaying)
{
    if (slideshow_.IsActive()) {
        // Read before the slideshow is stopped, so the test below sees the state at the time of
        // the call. Stopping a foreground slideshow ends here; with a background one, playback is
        // stopped too.
        const bool background = backgroundSlideshow_;
        slideshow_.Stop(true);
        static_cast<PlayerHostInterface*>(this)->Resume(0);
        if (!background)
            return S_OK;
    }
    // An item being started is left to its start: the user backs out of a load through
    // the loading abort the start hands the page engine, not through a page's Stop.
    if (Starting())
        return S_OK;
    if (removeNowPlaying != VARIANT_FALSE) {
        if (queue_ && currentItem_) {
            LONG index = -1;
            GetQueueIndex(currentItem_.Get(), &index);
            // The queue's removal notice stops playback when that item plays.
            if (index >= 0)
                queue_.List()->RemoveItem(index);
        }
        // Has to follow the removal, which needs currentItem_ to find the entry in the queue.
        ClearCurrentItem();
    }
    return Send(ecStop, 1, 1);
}

// --- Shuffle and repeat -------------------------------------------------------------------

HRESULT PlayerObject::put_shuffle(VARIANT_BOOL shuffle)
{
    // Any nonzero value is stored as VARIANT_TRUE. The flag is set before the reordering below,
    // because the queue can ask for it through IsShuffleOn.
    shuffle_ = shuffle != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    const int mode = engine_.MediaKind();
    // A CD is shuffled by the engine, a playlist by the play order. In other modes only the flag
    // is kept.
    if (mode == playermodeCD)
        Send(ecSetShuffle, shuffle_ != VARIANT_FALSE ? 1 : 0);
    else if (mode == playermodePlaylist)
        queue_.Reorder(shuffle_ != VARIANT_FALSE);
    return S_OK;
}

HRESULT PlayerObject::get_shuffle(VARIANT_BOOL* shuffle)
{
    if (shuffle == nullptr)
        return E_POINTER;
    *shuffle = shuffle_;
    return S_OK;
}

HRESULT PlayerObject::put_repeatsingle(VARIANT_BOOL repeat)
{
    repeatSingle_ = repeat != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PlayerObject::get_repeatsingle(VARIANT_BOOL* repeat)
{
    if (repeat == nullptr)
        return E_POINTER;
    *repeat = repeatSingle_;
    return S_OK;
}

HRESULT PlayerObject::put_repeatlist(VARIANT_BOOL repeat)
{
    // Nothing is sent or reordered: AdvanceQueue reads the flag on each pass, so a change takes
    // effect with the next move.
    repeatList_ = repeat != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PlayerObject::get_repeatlist(VARIANT_BOOL* repeat)
{
    if (repeat == nullptr)
        return E_POINTER;
    *repeat = repeatList_;
    return S_OK;
}

HRESULT PlayerObject::IsInVideoPlaylistTransition(VARIANT_BOOL* transition)
{
    if (transition == nullptr)
        return E_POINTER;
    *transition = videoTransition_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
