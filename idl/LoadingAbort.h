#pragma once
// What the playback engine hands the frame while an item loads, and the frame the page
// engine as its cancellable wait: the user backed out of the loading. A plain interface
// without reference counting: the playback engine outlives every holder.
class LoadingAbort {
public:
    // Runs on the interface thread while the engine thread opens the item.
    virtual void Abort() = 0;

protected:
    ~LoadingAbort() = default;
};
