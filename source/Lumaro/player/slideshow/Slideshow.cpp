/*
 * Shows the pictures of a list one after another. items_ holds the pictures and order_ the play
 * order over them; each entry of order_ has its own picture state. A move makes an entry current,
 * queues its neighbours with the loader and forgets one that fell out of reach. Tick drives the
 * show: it retries moves that wait for a decode, counts the delay and runs the timers. The private
 * helpers that change this state expect lock_ to be held, while DrainMetadata and the failure
 * report run after it is released because they take it themselves.
 */
#include "Lumaro/player/slideshow/Slideshow.h"

#include "Lumaro/library/items/RemoteItem.h"
#include "Lumaro/player/ItemList.h"
#include "Lumaro/player/OnScreenText.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/RandomNumbers.h"
#include "common/UrlScheme.h"
#include "idl/ListDataSource.h"
#include "platform/com/Bstr.h"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace {

constexpr wchar_t kPictureClass[] = L"object.item.imageItem";
constexpr wchar_t kRotationProperty[] = L"upnp:lmrrotation";
// The fade's length is also taken off the slide delay to get the time for pan and zoom.
constexpr int kFadeMilliseconds = 1000;

// Read anew on each call, so the delay is not fixed when a show starts.
int SlideDelayMilliseconds()
{
    return static_cast<int>(Settings::MainProcessRecord().slideShowDelay) * 1000;
}

bool SlideEffectOn()
{
    return Settings::MainProcessRecord().slideShowEffect != 0;
}

bool StartsWithNoCase(const std::wstring& text, std::wstring_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// A local file rather than a server's address: a "file:" URL, a drive path, a share
// path or an absolute path.
bool IsLocalResource(const std::wstring& value)
{
    // The colon test matches only a one-character prefix such as "C:", so a web scheme does not
    // pass as a drive.
    return StartsWithNoCase(value, L"file:") || (value.size() > 1 && value[1] == L':') || value.starts_with(L"\\\\")
        || value.starts_with(L'/');
}

// The resource to show: a local file first, else the first value. Another server's
// item gets its first web address instead, as its paths are not this machine's files.
std::wstring PictureUrlOf(ISearchResultItem* item, bool remote, bool* hasValues)
{
    *hasValues = false;
    ComPtr<ISearchResultProperties> values;
    if (item == nullptr || FAILED(item->GetProperties(Bstr(L"res").Get(), values.GetAddressOf())) || !values)
        return {};
    // The result of get_Count is not looked at; a count left at 0 reads as an item without values.
    LONG count = 0;
    values->get_Count(&count);
    *hasValues = count > 0;
    std::wstring chosen;
    for (LONG i = 0; i < count; ++i) {
        Bstr value;
        if (FAILED(values->GetStringValue(i, Bstr(L"").Get(), &value)) || value.Get() == nullptr)
            continue;
        std::wstring text(value.view());
        if (remote ? HasHttpScheme(text) : IsLocalResource(text))
            return text;
        // Remembers the first non-empty text as the fallback, while the loop goes on looking for a
        // better match.
        if (chosen.empty())
            chosen = std::move(text);
    }
    return chosen;
}

// A picture with its random pattern, or with the fixed one when that is 0..15.
ComPtr<SlideshowPicture> NewPicture(int fixedPattern)
{
    ComPtr<SlideshowPicture> picture;
    picture.Attach(new SlideshowPicture);
    if (fixedPattern >= 0 && fixedPattern < 16)
        picture->pattern = fixedPattern;
    return picture;
}

} // namespace

SlideshowPicture::SlideshowPicture() : pattern(ScaledRandom15(16))
{}

Slideshow::Slideshow() : loader_(*this)
{}

// Ends the thread before any member is destroyed, since the loader calls back into this object.
Slideshow::~Slideshow()
{
    loader_.StopThread();
}

void Slideshow::StartThread(IPlayerEventSink* sink)
{
    sink_ = sink;
    loader_.StartThread();
}

// The thread is joined after the block has released lock_, so the wait, which has no time-out, is
// not made with that lock held.
void Slideshow::Shutdown()
{
    Stop(false);
    {
        std::lock_guard guard(lock_);
        items_.clear();
        metadata_.clear();
    }
    loader_.StopThread();
}

// A failed class query counts as "not a picture".
bool Slideshow::IsPicture(ISearchResultItem* item) const
{
    VARIANT_BOOL derived = VARIANT_FALSE;
    return item != nullptr && SUCCEEDED(item->IsDerivedFromClass(Bstr(kPictureClass).Get(), &derived))
        && derived != VARIANT_FALSE;
}

// Also takes positions below zero: with 5 entries, -1 gives (-1 + 5) % 5 = 4 and 5 gives 0. An
// empty order gives 0 too, so callers must rule that out before they index with the result.
int Slideshow::Wrap(int position) const
{
    const int count = static_cast<int>(order_.size());
    if (count == 0)
        return 0;
    return ((position % count) + count) % count;
}

void Slideshow::Fire(const wchar_t* name)
{
    if (sink_ != nullptr)
        sink_->FireEvent(name);
}

void Slideshow::Restore()
{
    if (sink_ != nullptr)
        sink_->RestoreOutput();
}

// Without a sink the answer is false, which selects the painted path.
bool Slideshow::DirectDrawing()
{
    return sink_ != nullptr && sink_->GetDisplayMethod() == osmVMR9;
}

// startIndex counts in the caller's list, which may mix pictures with other items. The result is
// S_OK even when there is nothing to show; only the start event tells that a show began.
HRESULT Slideshow::Start(IDispatch* list, LONG startIndex, bool paused, bool shuffle, bool repeat)
{
    bool started = false;
    {
        std::lock_guard guard(lock_);
        repeat_ = repeat;
        shuffle_ = shuffle;
        items_.clear();
        order_.clear();
        // A new show never inherits the old one's move or failure.
        pendingMove_ = 0;
        undecodedShown_ = false;
        elapsed_ = 0;
        ComPtr<IListDataSink> source;
        LONG skipped = 0;
        if (list != nullptr
            && SUCCEEDED(list->QueryInterface(IListDataSink::Iid, reinterpret_cast<void**>(source.GetAddressOf())))
            && source) {
            const LONG count = source->GetCount();
            for (LONG i = 0; i < count; ++i) {
                ComPtr<ISearchResultItem> item;
                source->GetItem(i, item.GetAddressOf());
                if (item && IsPicture(item.Get()))
                    items_.push_back(item);
                else if (i < startIndex)
                    ++skipped;
            }
        }
        // Non-pictures ahead of the start are taken off. In a list of song, picture, song,
        // picture, a start of 3 skips 2 and gives 1, the second picture.
        const LONG reduced = startIndex - skipped;
        LONG start = reduced;
        const int itemCount = static_cast<int>(items_.size());
        if (itemCount > 0 && (start < 0 || start >= itemCount))
            start = 0;
        int startPosition = 0;
        for (int k = 0; k < itemCount; ++k) {
            if (!IsPicture(items_[k].Get()))
                continue;
            if (k == start)
                startPosition = static_cast<int>(order_.size());
            order_.push_back({k, NewPicture(fixedPattern_)});
        }
        // Each position trades places with a random one at or behind it, and startPosition follows
        // its entry. With the start at 2 and a first swap of 0 and 2, startPosition becomes 0.
        if (shuffle) {
            int remaining = itemCount;
            for (int i = 0; i < static_cast<int>(order_.size()); ++i) {
                const int j = i + ScaledRandom15(remaining);
                std::swap(order_[i], order_[j]);
                if (i == startPosition)
                    startPosition = j;
                else if (j == startPosition)
                    startPosition = i;
                --remaining;
            }
        }
        // A negative startIndex asks for no particular picture, so a shuffled show begins with
        // whatever the shuffle put first.
        if (reduced < 0)
            startPosition = 0;
        if (!order_.empty() && ShowIndex(startPosition)) {
            paused_ = paused;
            started = true;
        }
    }
    Restore();
    DrainMetadata();
    if (started)
        Fire(PlayerEvent::kStartSlideshow);
    ReportUndecodedPicture();
    return S_OK;
}

// Drops the current and the previous picture and starts afresh at a position that must be valid in
// order_.
bool Slideshow::ShowIndex(int position)
{
    current_.Reset();
    previous_.Reset();
    if (items_.empty())
        return false;
    if (!order_.empty()) {
        const int count = static_cast<int>(order_.size());
        SetCurrent(position);
        // The loader works in arrival order, so the picture to be shown is queued first, then the
        // next and the previous one.
        QueueLoad(current_.picture.Get(), current_.item.Get());
        if (count > 1)
            QueuePosition(Wrap(position + 1));
        // With two entries the previous one is also the next and is already queued.
        if (count > 2)
            QueuePosition(Wrap(position - 1));
    }
    active_ = true;
    BeginShow();
    return true;
}

// Only switches the state; loading is up to the caller. Start and current angle are set alike, so
// the picture appears at its rotation without turning to it.
void Slideshow::SetCurrent(int position)
{
    current_.Reset();
    const OrderEntry& entry = order_[position];
    current_.item = items_[entry.itemIndex];
    current_.position = position;
    current_.picture = entry.picture;
    current_.currentAngle = current_.startAngle = entry.picture->rotation;
}

void Slideshow::QueuePosition(int position)
{
    const OrderEntry& entry = order_[position];
    QueueLoad(entry.picture.Get(), items_[entry.itemIndex].Get());
}

// Does nothing for a picture already queued, so neighbours may be asked for repeatedly. To load
// one again, call Forget first, which clears the flag.
void Slideshow::QueueLoad(SlideshowPicture* picture, ISearchResultItem* item)
{
    if (picture == nullptr || picture->queued)
        return;
    // Media data already read stays: the metadata queue drops pictures that have it.
    if (!picture->metadataReady)
        picture->mediaData.Reset();
    bool hasValues = false;
    const bool remote = IsRemoteItem(item);
    std::wstring url = PictureUrlOf(item, remote, &hasValues);
    if (!hasValues)
        return;
    // Each load gets a new key, so cancelling an old request for a picture cannot hit the one that
    // replaced it.
    const int key = nextRequestKey_++;
    picture->url = url;
    picture->requestKey = key;
    picture->queued = true;
    if (FAILED(loader_.Enqueue({false, std::move(url), key, ComPtr<SlideshowPicture>(picture), remote})))
        return;
    metadata_.push_back({ComPtr<SlideshowPicture>(picture), ComPtr<ISearchResultItem>(item)});
}

// Called on a move and again from Tick until the picture is ready; the shown flag lets the body
// run once per decode. Restore is called in either case.
void Slideshow::BeginShow()
{
    SlideshowPicture* picture = current_.picture.Get();
    if (picture != nullptr && picture->Ready() && !current_.shown) {
        current_.shown = true;
        if (!picture->hasBitmap)
            undecodedShown_ = true;
        // isNew limits the timers to the first showing: a picture decoded again after a turn or a
        // size change does not fade in a second time.
        if (picture->hasBitmap && current_.isNew) {
            if (SlideEffectOn()) {
                fadeRemaining_ = kFadeMilliseconds;
                // A delay of 5 seconds leaves 5000 - 1000 = 4000 ms; a delay of 1 second or less
                // leaves 0.
                current_.panZoomDuration = current_.panZoomRemaining =
                    std::max(0, SlideDelayMilliseconds() - kFadeMilliseconds);
            } else {
                // The layer's timers outlive its reset: without the effect a picture must
                // not take over the fade or the motion of the one shown before it.
                fadeRemaining_ = 0;
                current_.panZoomDuration = current_.panZoomRemaining = 0;
            }
            current_.isNew = false;
        }
    }
    Restore();
}

// Returns true only if the picture changed. If the target is not ready, the move is noted in
// pendingMove_ (1 here, 2 for MovePrevious) and Tick calls again until it is. The delay restarts
// in every case.
bool Slideshow::MoveNext()
{
    elapsed_ = 0;
    const int pending = pendingMove_;
    pendingMove_ = 0;
    const int count = static_cast<int>(order_.size());
    if ((!repeat_ && current_.position == count - 1) || count <= 1)
        return false;
    int target = pendingTarget_;
    // A waiting forward move keeps its target, so further calls during the decode do not skip
    // ahead. Otherwise the step is 1, or 0 if the current entry was removed: with position 2
    // removed, its successor has slid into 2.
    if (pending != 1) {
        target = current_.position + (current_.removed ? 0 : 1);
        if (target >= count)
            target = 0;
    }
    // The list may have shrunk since the target was noted.
    target = std::clamp(target, 0, count - 1);
    if (!order_[target].picture->Ready()) {
        pendingMove_ = 1;
        pendingTarget_ = target;
        // A target never asked for (the list changed under the show) is loaded now.
        QueuePosition(target);
        return false;
    }
    // The outgoing picture is kept because its pan and zoom go on while the new one appears.
    previous_ = current_;
    current_.picture.Reset();
    SetCurrent(target);
    Evict(target, true);
    QueuePosition(Wrap(target + 1));
    BeginShow();
    return true;
}

bool Slideshow::MovePrevious()
{
    elapsed_ = 0;
    const int pending = pendingMove_;
    pendingMove_ = 0;
    const int count = static_cast<int>(order_.size());
    if ((!repeat_ && current_.position == 0) || count <= 1)
        return false;
    // Wraps from the first entry to the last, which is reached only with repeat on. A waiting
    // backward move keeps its noted target.
    int target = pending == 2 ? pendingTarget_ : Wrap(current_.position - 1);
    target = std::clamp(target, 0, count - 1);
    if (!order_[target].picture->Ready()) {
        pendingMove_ = 2;
        pendingTarget_ = target;
        // A target never asked for (the list changed under the show) is loaded now.
        QueuePosition(target);
        return false;
    }
    previous_ = current_;
    current_.picture.Reset();
    SetCurrent(target);
    Evict(target, false);
    QueuePosition(Wrap(target - 1));
    BeginShow();
    return true;
}

// Drops the picture that a step has put two places behind: going forward to 5 of 10 keeps 4 to 6
// and forgets 3. In short lists that place may coincide with a neighbour, as with 3 entries, and
// then nothing is dropped.
void Slideshow::Evict(int position, bool forward)
{
    const int before = Wrap(position - 1);
    const int after = Wrap(position + 1);
    const int victim = forward ? Wrap(before - 1) : Wrap(after + 1);
    if (victim != before && victim != after && victim != position)
        Forget(order_[victim].picture.Get());
}

// Returns a picture to its unloaded state so that QueueLoad accepts it again. Its rotation and
// media data stay.
void Slideshow::Forget(SlideshowPicture* picture)
{
    // Cancel takes the loader's lock itself, so it has to come before the guard below; that mutex
    // is not recursive.
    if (picture->queued)
        loader_.Cancel(picture->requestKey);
    std::lock_guard guard(loader_.Lock());
    picture->bitmap.reset();
    picture->queued = false;
    picture->loaded = false;
    picture->hasBitmap = false;
    picture->pictureWidth = picture->pictureHeight = 0;
    picture->fitted = {};
}

void Slideshow::ForgetAround(int position, bool reload)
{
    if (order_.empty() || position < 0)
        return;
    // A removed current entry may leave its position one past the end.
    position = Wrap(position);
    const int around[3] = {position, Wrap(position + 1), Wrap(position - 1)};
    // All are forgotten before any is queued. In lists of one or two entries the positions repeat,
    // and a mixed loop would cancel a request it had just made.
    for (int p : around)
        Forget(order_[p].picture.Get());
    if (reload)
        for (int p : around)
            QueuePosition(p);
}

// Ends the show and empties its lists. The events go out after lock_ is released, and only with
// notify set; Shutdown stops silently.
HRESULT Slideshow::Stop(bool notify)
{
    {
        std::lock_guard guard(lock_);
        // Needs order_, so it runs before the lists are cleared.
        ForgetAround(current_.position, false);
        loader_.Clear();
        current_.Reset();
        previous_.Reset();
        items_.clear();
        order_.clear();
        active_ = false;
        pendingMove_ = 0;
        elapsed_ = 0;
        undecodedShown_ = false;
    }
    if (sink_ == nullptr)
        return S_OK;
    sink_->RestoreOutput();
    if (notify) {
        sink_->FireEvent(PlayerEvent::kStopSlideshow);
        sink_->EndBackgroundSlideshow();
    }
    return S_OK;
}

void Slideshow::Tick(DWORD elapsedMilliseconds)
{
    // DrainMetadata calls the sink without the lock, so a tick can arrive in the middle; it is
    // dropped and its time is not counted.
    if (draining_)
        return;
    const int ms = static_cast<int>(elapsedMilliseconds);
    bool moved = false;
    bool ended = false;
    {
        std::lock_guard guard(lock_);
        if (!active_)
            return;
        if (SlideshowPicture* picture = current_.picture.Get()) {
            const float rotation = picture->rotation;
            // Whole turns are removed only when both angles are out of range on the same side, so
            // the way between them is kept: 360 to 450 becomes 0 to 90, while 270 to 360 stays, as
            // 270 to 0 would turn backwards.
            if ((current_.startAngle >= 360.0f && rotation >= 360.0f)
                || (current_.startAngle < 0.0f && rotation < 0.0f)) {
                const float turns = static_cast<float>(static_cast<int>(current_.startAngle) / 360 * 360);
                current_.startAngle -= turns;
                current_.currentAngle -= turns;
                picture->rotation = rotation - turns;
            }
        }
        const bool ready = current_.picture && current_.picture->Ready();
        // A waiting move is retried even while paused, so a step made by the user still completes.
        if (pendingMove_ == 1)
            moved = MoveNext();
        else if (pendingMove_ == 2)
            moved = MovePrevious();
        else if (ready) {
            if (!current_.shown)
                BeginShow();
            else if (!paused_) {
                elapsed_ += ms;
                // The delay must be exceeded: at 5 seconds and ticks of 100 ms, the move comes at
                // 5100 ms.
                if (elapsed_ > SlideDelayMilliseconds()) {
                    ended = AtLastPicture();
                    if (!ended)
                        moved = MoveNext();
                }
            }
        }
        // With direct drawing the fade and motion timers are not counted here.
        if (!DirectDrawing()) {
            bool counted = false;
            if (current_.picture && current_.picture->Ready()) {
                if (fadeRemaining_ > 0) {
                    fadeRemaining_ -= ms;
                    counted = true;
                }
                if (current_.panZoomRemaining > 0) {
                    current_.panZoomRemaining -= ms;
                    counted = true;
                }
            }
            // The outgoing picture's motion runs on beside the new one's. The branches ask for at
            // most one repaint per tick.
            if (previous_.panZoomRemaining > 0) {
                previous_.panZoomRemaining -= ms;
                Restore();
            } else if (counted)
                Restore();
        }
    }
    // Stop takes lock_ and fires events, so it waits until the block above has released the lock.
    if (ended) {
        Stop(true);
        return;
    }
    AfterMove(moved);
}

// Tested as "at or past", since a removed last entry leaves the position one past the end. A
// single picture without repeat ends the show after one delay; with repeat it stays on, as
// MoveNext refuses lists of one.
bool Slideshow::AtLastPicture() const
{
    return !repeat_ && current_.position >= static_cast<int>(order_.size()) - 1;
}

// Must be called without lock_. Waiting metadata is read before the change is announced.
void Slideshow::AfterMove(bool moved)
{
    DrainMetadata();
    if (moved)
        Fire(PlayerEvent::kSlideshowPictureChange);
    ReportUndecodedPicture();
}

void Slideshow::ReportUndecodedPicture()
{
    bool undecoded = false;
    {
        std::lock_guard guard(lock_);
        // Reading and clearing the flag in one locked step reports each failure once.
        undecoded = std::exchange(undecodedShown_, false);
    }
    if (undecoded)
        Fire(PlayerEvent::kSlideshowPictureFailure);
}

void Slideshow::Next()
{
    bool moved = false;
    {
        std::lock_guard guard(lock_);
        moved = MoveNext();
    }
    AfterMove(moved);
}

void Slideshow::Previous()
{
    bool moved = false;
    {
        std::lock_guard guard(lock_);
        moved = MovePrevious();
    }
    AfterMove(moved);
}

// Fires only on a real change. The time already counted stays until a move or restart resets it.
void Slideshow::Pause()
{
    {
        std::lock_guard guard(lock_);
        if (paused_)
            return;
        paused_ = true;
    }
    Fire(PlayerEvent::kPause);
}

// Goes straight on to the next picture instead of finishing the current one's delay. If no move is
// possible, the delay starts again from zero.
void Slideshow::Resume()
{
    bool moved = false;
    {
        std::lock_guard guard(lock_);
        if (!paused_)
            return;
        paused_ = false;
        moved = MoveNext();
    }
    Fire(PlayerEvent::kResume);
    AfterMove(moved);
}

// Takes an index among the show's pictures, not a place in the play order; an index that is not
// found shows the first entry.
void Slideshow::ShowAt(LONG itemIndex)
{
    {
        std::lock_guard guard(lock_);
        if (order_.empty())
            return;
        const auto found = std::find_if(order_.begin(), order_.end(),
                                        [itemIndex](const OrderEntry& entry) { return entry.itemIndex == itemIndex; });
        elapsed_ = 0;
        ShowIndex(found == order_.end() ? 0 : static_cast<int>(found - order_.begin()));
        // Fired under the lock, as the pages may read the new position at once.
        Fire(PlayerEvent::kSlideshowPictureChange);
    }
    DrainMetadata();
    ReportUndecodedPicture();
}

// The turn is stored with the item only if its media data has been read. That call is made after
// lock_ is released, with the values copied under it.
void Slideshow::Rotate(bool clockwise)
{
    ComPtr<ISearchResultItemData> mediaData;
    LONG rotation = 0;
    {
        std::lock_guard guard(lock_);
        SlideshowPicture* picture = current_.picture.Get();
        if (picture == nullptr)
            return;
        // A turn begun during another one starts from the angle reached so far.
        current_.startAngle = current_.currentAngle;
        picture->rotation = picture->rotation + (clockwise ? 90.0f : -90.0f);
        mediaData = picture->mediaData;
        rotation = static_cast<LONG>(picture->rotation);
        current_.rotationRemaining = 1000;
        if (!DirectDrawing() && current_.position >= 0) {
            // Painted pictures are rendered turned, so the picture is decoded again.
            current_.shown = false;
            // Forget clears the queued flag, without which QueueLoad would return at once.
            Forget(picture);
            QueueLoad(picture, current_.item.Get());
            elapsed_ = 0;
        }
    }
    if (mediaData)
        mediaData->SetLongData(Bstr(kRotationProperty).Get(), rotation, VARIANT_FALSE);
    DrainMetadata();
}

// Rebuilds the play order with new picture states, so everything is loaded again, and restarts the
// current item at its new position. Without an active show nothing changes, not even shuffle_.
void Slideshow::SetShuffle(bool shuffle)
{
    bool shown = false;
    {
        std::lock_guard guard(lock_);
        if (!active_)
            return;
        shuffle_ = shuffle;
        const bool hasCurrent = current_.picture && current_.position < static_cast<int>(order_.size());
        // Positions lose their meaning when the order is rebuilt, so the item index is what finds
        // the current picture again.
        const int remembered = hasCurrent ? order_[current_.position].itemIndex : -1;
        order_.clear();
        int found = 0;
        for (int k = 0; k < static_cast<int>(items_.size()); ++k) {
            if (!IsPicture(items_[k].Get()))
                continue;
            if (k == remembered)
                found = static_cast<int>(order_.size());
            order_.push_back({k, NewPicture(fixedPattern_)});
        }
        const int length = static_cast<int>(order_.size());
        if (shuffle && length > 0) {
            int remaining = static_cast<int>(items_.size());
            for (int j = 0; j < length; ++j) {
                const int g = j + ScaledRandom15(remaining);
                std::swap(order_[j], order_[g]);
                if (j == found)
                    found = g;
                else if (g == found)
                    found = j;
                --remaining;
            }
            // Brings the current picture to the front, so that all others still follow it: with it
            // at 2, the order a b X d becomes X d a b.
            if (found > 0) {
                std::rotate(order_.begin(), order_.begin() + found, order_.end());
                found = 0;
            }
        }
        pendingMove_ = 0;
        elapsed_ = 0;
        shown = ShowIndex(found);
    }
    AfterMove(shown);
}

bool Slideshow::GetShuffle() const
{
    std::lock_guard guard(lock_);
    return shuffle_;
}

void Slideshow::SetRepeat(bool repeat)
{
    std::lock_guard guard(lock_);
    repeat_ = repeat;
}

bool Slideshow::GetRepeat() const
{
    std::lock_guard guard(lock_);
    return repeat_;
}

bool Slideshow::IsActive() const
{
    std::lock_guard guard(lock_);
    return active_;
}

bool Slideshow::IsPaused() const
{
    std::lock_guard guard(lock_);
    return paused_;
}

// The caller receives its own reference and must release it. Without a current item the result is
// S_OK with a null pointer.
HRESULT Slideshow::GetCurrentItem(ISearchResultItem** item) const
{
    if (item == nullptr)
        return E_POINTER;
    std::lock_guard guard(lock_);
    *item = current_.item ? ComPtr<ISearchResultItem>(current_.item).Detach() : nullptr;
    return S_OK;
}

std::wstring Slideshow::GetPositionText() const
{
    std::lock_guard guard(lock_);
    if (current_.position < 0)
        return {};
    return OnScreenText(L"slideshow.position", L"%1 / %2",
                        {std::to_wstring(current_.position + 1), std::to_wstring(order_.size())});
}

// The result is -1 when the current picture is ready and no move waits; otherwise it is the stored
// progress.
LONG Slideshow::GetLoadingProgress() const
{
    std::lock_guard guard(lock_);
    if (pendingMove_ == 0 && current_.picture && current_.picture->Ready())
        return -1;
    return loadProgress_;
}

// Hands out a new list filled in the order of items_, not in play order. Later changes to the show
// do not reach it.
HRESULT Slideshow::GetPictureList(IDispatch** list) const
{
    if (list == nullptr)
        return E_POINTER;
    *list = nullptr;
    ComPtr<ItemList> pictures = MakeComObject<ItemList>();
    if (!pictures)
        return E_OUTOFMEMORY;
    {
        std::lock_guard guard(lock_);
        for (const ComPtr<ISearchResultItem>& item : items_)
            pictures->Append(item.Get());
    }
    return pictures->QueryInterface(ISearchResult::Iid, reinterpret_cast<void**>(list));
}

std::wstring Slideshow::GetCurrentPictureUrl() const
{
    std::lock_guard guard(lock_);
    return current_.picture ? current_.picture->url : std::wstring();
}

// The geometry is always stored, but only painted pictures are decoded again for it, and only when
// a value differs.
void Slideshow::SetOutputGeometry(LONG maxTextureWidth, LONG maxTextureHeight, LONG outputWidth, LONG outputHeight,
                                  float pixelAspect)
{
    bool restore = false;
    {
        std::lock_guard guard(lock_);
        const bool changed = maxTextureWidth != maxTextureWidth_ || maxTextureHeight != maxTextureHeight_
            || outputWidth != outputWidth_ || outputHeight != outputHeight_ || pixelAspect != pixelAspect_;
        maxTextureWidth_ = maxTextureWidth;
        maxTextureHeight_ = maxTextureHeight;
        outputWidth_ = outputWidth;
        outputHeight_ = outputHeight;
        pixelAspect_ = pixelAspect;
        if (changed && !DirectDrawing()) {
            // Covers the current picture and both neighbours, the ones the moves keep loaded.
            ForgetAround(current_.position, true);
            current_.shown = false;
            restore = true;
        }
    }
    if (restore)
        Restore();
    DrainMetadata();
}

void Slideshow::ItemRemoved(LONG itemIndex)
{
    std::lock_guard guard(lock_);
    const auto found = std::find_if(order_.begin(), order_.end(),
                                    [itemIndex](const OrderEntry& entry) { return entry.itemIndex == itemIndex; });
    if (found == order_.end())
        return;
    const int position = static_cast<int>(found - order_.begin());
    // Keeps position on the same picture: at 4, removing the entry at 1 moves it to 3. If the
    // current entry itself goes, position stays and the removed flag tells MoveNext not to step
    // over the successor.
    if (!current_.removed) {
        if (current_.position >= 0 && order_[current_.position].itemIndex == itemIndex)
            current_.removed = true;
        else if (position < current_.position)
            --current_.position;
    }
    order_.erase(found);
    for (OrderEntry& entry : order_)
        if (entry.itemIndex > itemIndex)
            --entry.itemIndex;
}

void Slideshow::ItemInserted(LONG itemIndex)
{
    std::lock_guard guard(lock_);
    if (itemIndex < 0 || itemIndex >= static_cast<LONG>(items_.size()) || !IsPicture(items_[itemIndex].Get()))
        return;
    const int length = static_cast<int>(order_.size());
    // A shuffled show takes the new picture at a random place, otherwise it goes in list order, at
    // the end at the latest.
    const int position = shuffle_ ? ScaledRandom15(length + 1) : std::min<int>(itemIndex, length);
    for (OrderEntry& entry : order_)
        if (entry.itemIndex >= itemIndex)
            ++entry.itemIndex;
    order_.insert(order_.begin() + position, {static_cast<int>(itemIndex), NewPicture(fixedPattern_)});
    // An entry put at or before the current one pushes it back: at 2, an insertion at 2 makes it
    // 3.
    if (!current_.removed && current_.position >= 0 && position <= current_.position)
        ++current_.position;
    if (current_.position < 0)
        return;
    // The new entry has become the previous neighbour, so it is loaded and the former one, now two
    // back, is dropped unless a short list makes it a neighbour again.
    if (position == Wrap(current_.position - 1)) {
        const int twoBack = Wrap(current_.position - 2);
        if (twoBack != position && twoBack != Wrap(current_.position + 1) && twoBack != current_.position)
            Forget(order_[twoBack].picture.Get());
        QueuePosition(position);
    } else if (position == Wrap(current_.position + 1)) {
        // With the current entry at 3 and the new one at 4, this forgets the former next entry,
        // now at 5.
        Evict(current_.position, false);
        QueuePosition(position);
    }
}

// Reads the stored rotation of the queued pictures. Each entry is taken out under lock_, the sink
// is asked without it, and the result is entered under it again. Must be called with lock_
// released.
void Slideshow::DrainMetadata()
{
    draining_ = true;
    for (;;) {
        MetadataEntry entry;
        {
            std::lock_guard guard(lock_);
            if (metadata_.empty()) {
                draining_ = false;
                return;
            }
            entry = std::move(metadata_.front());
            metadata_.erase(metadata_.begin());
            // Also ends the loop for pictures queued again below: they add a new entry, but their
            // data is already there.
            if (entry.picture->metadataReady)
                continue;
        }
        ComPtr<ISearchResultItemData> mediaData;
        LONG rotation = 0;
        if (sink_ != nullptr)
            sink_->GetMediaData(entry.item.Get(), mediaData.GetAddressOf());
        // An item without a stored rotation counts as unturned.
        if (mediaData && FAILED(mediaData->GetPropertyLongValue(Bstr(kRotationProperty).Get(), &rotation)))
            rotation = 0;
        std::lock_guard guard(lock_);
        SlideshowPicture* picture = entry.picture.Get();
        const bool turned = picture->rotation != static_cast<float>(rotation);
        picture->mediaData = mediaData;
        picture->rotation = static_cast<float>(rotation);
        picture->metadataReady = true;
        const bool current = current_.picture.Get() == picture;
        // Setting both angles puts the picture at its stored turn at once, with no turning motion.
        if (current)
            current_.currentAngle = current_.startAngle = static_cast<float>(rotation);
        // A painted picture may have been decoded before its rotation was known: it is
        // decoded again at the stored turn.
        if (turned && picture->queued && !DirectDrawing()) {
            if (current)
                current_.shown = false;
            Forget(picture);
            QueueLoad(picture, entry.item.Get());
        }
    }
}

// Counts over the play order, so a picture that only previous_ still holds is not included.
int Slideshow::BitmapsHeld() const
{
    std::lock_guard guard(lock_);
    int held = 0;
    for (const OrderEntry& entry : order_)
        held += entry.picture->hasBitmap ? 1 : 0;
    return held;
}

float Slideshow::CurrentRotation() const
{
    std::lock_guard guard(lock_);
    return current_.picture ? current_.picture->rotation.load() : 0.0f;
}
