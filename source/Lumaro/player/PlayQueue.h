#pragma once
// The player's play queue: a library playlist that the player observes through the
// list's item-data face, and the player's own play order over it (play position to
// data index), which is how the queue shuffles without touching the list. It also
// keeps the current position and tells the list which data index plays.
#include "idl/ListDataSource.h"
#include "idl/LumaroPlaylist.h"
#include "platform/com/ComPtr.h"

#include <vector>

// What the queue asks of the player.
class PlayQueueHost {
public:
    // Whether new entries take random positions.
    virtual bool IsShuffleOn() = 0;
    // The item that plays left the queue, or a new queue replaces the old: clear the
    // current item and stop with the full-stop options.
    virtual void StopForQueue() = 0;
    // Plays that position later, once the list edits of the caller are complete.
    virtual void PostPlayPosition(LONG position) = 0;
    virtual void FireQueueEvent(const wchar_t* name) = 0;

protected:
    ~PlayQueueHost() = default;
};

class PlayQueue {
public:
    // `sink` is the player's item-data face, advised on every list that becomes the queue.
    PlayQueue(PlayQueueHost& host, IItemData* sink) : host_(host), sink_(sink) {}
    // Lets go of the list without a notification (the player goes away).
    ~PlayQueue() { Detach(); }
    PlayQueue(const PlayQueue&) = delete;
    PlayQueue& operator=(const PlayQueue&) = delete;

    ILumaroPlaylist* List() const { return list_.Get(); }
    explicit operator bool() const { return static_cast<bool>(list_); }
    // Makes the list the queue (none releases the queue and stops nothing; none over
    // none does nothing at all); a new list stops what plays first and fills the play
    // order with its items.
    void Set(ILumaroPlaylist* list);

    int Size() const { return static_cast<int>(order_.size()); }
    const std::vector<int>& Order() const { return order_; }
    int Current() const { return current_; }
    bool InRange(int position) const { return position >= 0 && position < Size(); }
    // Stores the position and marks its data index as the one that plays (-1 for none).
    void SetCurrent(int position);
    // The position whose entry is the data index; -1 when none is.
    int PositionOf(int dataIndex) const;
    // The queue's item at a play position; null when there is none.
    ComPtr<ISearchResultItem> ItemAt(int position) const;

    // The list's own edits (its item-data notifications).
    void Inserted(int dataIndex);
    void Removed(int dataIndex);
    void Moved(int dataIndex, bool up);
    // Rebuilds the play order: shuffled with the item that plays first, or in list order.
    void Reorder(bool shuffle);

private:
    // Unadvises the player and disconnects and releases the list.
    void Detach();
    void AddToOrder(int dataIndex);
    // A random position from 0 to n: rand() x (n + 1) / 32768.
    static int RandomPosition(int n);

    PlayQueueHost& host_;
    IItemData* sink_;
    ComPtr<ILumaroPlaylist> list_;
    ComPtr<IListDataSource> source_;
    std::vector<int> order_;
    int current_ = -1;
    bool started_ = false;
};
