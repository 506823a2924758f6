/*
 * Keeps the order in which a playlist's rows are played. Each entry of order_ is a row index of
 * the list, and current_ is a position in order_, not a row: with {2, 0, 1}, position 0 plays row
 * 2. Inserted, Removed and Moved adjust both after a list change, and SetCurrent translates the
 * position back into a row for the list.
 */
#include "Lumaro/player/PlayQueue.h"

#include "Lumaro/player/PlayerEvents.h"
#include "common/RandomNumbers.h"
#include "common/TraceLog.h"

#include <algorithm>
#include <cstdint>

void PlayQueue::Detach()
{
    if (!list_)
        return;
    // Unadvised before the list is disconnected and released, so its last changes don't reach this
    // queue.
    if (source_)
        source_->Unadvise(sink_);
    list_->Disconnect();
    source_.Reset();
    list_.Reset();
}

void PlayQueue::Set(ILumaroPlaylist* list)
{
    // No queue before and none after: nothing changed, and the pages hear nothing.
    if (list == nullptr && !list_)
        return;
    order_.clear();
    started_ = false;
    Detach();
    if (list != nullptr) {
        host_.StopForQueue();
        list_ = list;
        list_->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source_.GetAddressOf()));
        if (source_)
            source_->Advise(sink_);
        // The order is still empty, so -1 reaches the source unchanged as "no current row".
        SetCurrent(-1);
        LONG count = 0;
        if (FAILED(list_->get_Count(&count)))
            count = 0;
        for (LONG index = 0; index < count; ++index)
            AddToOrder(index);
        // A list that starts out empty leaves this false, which lets Inserted start playback with
        // its first item.
        if (count > 0)
            started_ = true;
    }
    host_.FireQueueEvent(PlayerEvent::kPlaylistChanged);
}

void PlayQueue::SetCurrent(int position)
{
    current_ = position;
    if (source_)
        source_->SetCurrentIndex(InRange(position) ? order_[position] : position);
}

int PlayQueue::PositionOf(int dataIndex) const
{
    const auto found = std::find(order_.begin(), order_.end(), dataIndex);
    return found != order_.end() ? static_cast<int>(found - order_.begin()) : -1;
}

ComPtr<ISearchResultItem> PlayQueue::ItemAt(int position) const
{
    ComPtr<ISearchResultItem> item;
    if (list_ && InRange(position))
        list_->get_Item(order_[position], item.GetAddressOf());
    return item;
}

int PlayQueue::RandomPosition(int n)
{
    // Among n entries there are n + 1 places to insert, from 0 up to and including n.
    return ScaledRandom15(n + 1);
}

void PlayQueue::AddToOrder(int dataIndex)
{
    if (!host_.IsShuffleOn()) {
        order_.push_back(dataIndex);
        return;
    }
    const int position = RandomPosition(Size());
    if (current_ >= position)
        ++current_;
    order_.insert(order_.begin() + position, dataIndex);
    SetCurrent(current_);
}

void PlayQueue::Inserted(int dataIndex)
{
    // Rows from the new one on have moved down, so their entries are raised before it is added.
    // Inserting row 1 turns {2, 0, 1} into {3, 0, 2}, and then 1 is put in.
    for (int& entry : order_) {
        if (entry >= dataIndex)
            ++entry;
    }
    // A list that changed behind the player's back may report an index past the end.
    const int position = host_.IsShuffleOn() ? RandomPosition(Size()) : std::clamp(dataIndex, 0, Size());
    if (current_ >= position)
        ++current_;
    order_.insert(order_.begin() + position, dataIndex);
    if (Size() == 1 && !started_)
        host_.PostPlayPosition(0);
    else
        SetCurrent(current_);
    started_ = true;
}

void PlayQueue::Removed(int dataIndex)
{
    const int position = PositionOf(dataIndex);
    if (position < 0) {
        GetTraceLog().ErrorInt(L"Play queue reported the removal of an item it does not hold", dataIndex);
        return;
    }
    if (position == current_)
        host_.StopForQueue();
    else if (position < current_)
        --current_;
    // Removing row 2 from {3, 0, 2, 1} leaves {3, 0, 1}, and lowering the higher rows gives {2, 0,
    // 1}.
    order_.erase(order_.begin() + position);
    for (int& entry : order_) {
        if (entry > dataIndex)
            --entry;
    }
    SetCurrent(current_);
}

void PlayQueue::Moved(int dataIndex, bool up)
{
    // The two rows have changed places in the list while order_ stays as it is, so only current_
    // has to follow its item. With {2, 0, 1} and position 0 playing, moving row 2 up makes it row
    // 1, found at position 2.
    const int moved = PositionOf(dataIndex);
    const int other = PositionOf(up ? dataIndex - 1 : dataIndex + 1);
    if (moved < 0 || other < 0) {
        GetTraceLog().ErrorInt(L"Play queue reported a move of an item it does not hold", dataIndex);
    } else if (current_ == moved) {
        current_ = other;
    } else if (current_ == other) {
        current_ = moved;
    }
    SetCurrent(current_);
}

void PlayQueue::Reorder(bool shuffle)
{
    // Taken as a row index first, because after the reset below position and row are the same
    // number.
    int current = InRange(current_) ? order_[current_] : current_;
    const int n = Size();
    for (int j = 0; j < n; ++j)
        order_[j] = j;
    if (shuffle) {
        for (int j = 0; j < n; ++j) {
            // Picks from j to the end only, so places already dealt are not touched again; current
            // follows its item through each swap.
            const int g = j + ScaledRandom15(n - j);
            std::swap(order_[j], order_[g]);
            if (current == j)
                current = g;
            else if (current == g)
                current = j;
        }
        // The item that plays comes first, the rest follow in their shuffled order.
        if (current > 0 && current < n) {
            // A rotation keeps the cyclic order: {3, 1, 0, 2} with current 2 becomes {0, 2, 3, 1}.
            std::rotate(order_.begin(), order_.begin() + current, order_.end());
            current = 0;
        }
    }
    SetCurrent(current);
}
