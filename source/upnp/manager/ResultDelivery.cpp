/*
 * Moves results from producing threads into an indexed store and reports progress on the way.
 * Queue and QueueEnd post nodes, Drain turns each into an Append or an EndPending, and the readers
 * look records up by position. Readers and Append share the request's lock, which is taken again
 * in nested calls and so has to be re-entrant.
 */
#include "upnp/manager/ResultDelivery.h"

ResultDelivery::ResultDelivery(CriticalSection& requestLock) : requestLock_(requestLock)
{}

ResultDelivery::~ResultDelivery()
{
    queue_.Clear();
    ReleaseQueue::Instance().Push(std::move(store_));
}

void ResultDelivery::SetSink(IQuerySink* sink)
{
    CriticalSectionLock hold(requestLock_);
    sink_ = sink;
}

void ResultDelivery::SetListener(IUnknown* listener)
{
    // The interface is asked for before the lock is taken. A null listener, or one without the
    // interface, leaves events null and so clears the previous listener.
    ComPtr<IResultListEvents> events;
    if (listener)
        listener->QueryInterface(IResultListEvents::Iid, reinterpret_cast<void**>(events.GetAddressOf()));
    CriticalSectionLock hold(requestLock_);
    listener_ = std::move(events);
}

void ResultDelivery::BeginPending()
{
    CriticalSectionLock hold(requestLock_);
    if (pending_.load() == 0 && sink_)
        sink_->Started();
    ++pending_;
}

void ResultDelivery::EndPending()
{
    CriticalSectionLock hold(requestLock_);
    // A surplus end is ignored, so the count cannot go below zero and Finished is not sent twice
    // for one run.
    if (pending_.load() <= 0)
        return;
    if (--pending_ == 0 && sink_)
        sink_->Finished();
}

void ResultDelivery::Queue(HWND window, std::unique_ptr<MediaObject> object)
{
    // A null object is dropped here; as a node it would become a record without an object.
    if (object)
        queue_.Post(window, Node{std::move(object), false});
}

void ResultDelivery::QueueEnd(HWND window)
{
    queue_.Post(window, Node{nullptr, true});
}

void ResultDelivery::Drain(HWND window)
{
    queue_.Drain(window, [this](Node node) {
        if (node.end)
            EndPending();
        else
            Append(std::move(node.object));
    });
}

void ResultDelivery::Append(std::unique_ptr<MediaObject> object)
{
    // Built before the lock is taken, so the text lookups in the record's constructor do not hold
    // up readers.
    auto record = std::make_unique<ResultRecord>(std::move(object), nullptr);
    CriticalSectionLock hold(requestLock_);
    const LONG position = static_cast<LONG>(store_->records.size());
    store_->records.push_back(std::move(record));
    if (listener_)
        listener_->OnItemInserted(position);
    // Position 99 gives 100 % 100 = 0 and stays quiet; position 100 gives 101 % 100 = 1 and
    // reports.
    if ((position + 1) % 100 == 1 && sink_)
        sink_->Update();
}

LONG ResultDelivery::Count()
{
    CriticalSectionLock hold(requestLock_);
    return static_cast<LONG>(store_->records.size());
}

const ResultRecord* ResultDelivery::At(LONG index)
{
    CriticalSectionLock hold(requestLock_);
    return store_->At(index);
}

HRESULT ResultDelivery::Title(LONG position, BSTR* title)
{
    // Held across both the lookup and the copying, because At returns a bare pointer into the
    // store.
    CriticalSectionLock hold(requestLock_);
    return ResultAnswers::Title(At(position), title);
}

HRESULT ResultDelivery::Property(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value)
{
    CriticalSectionLock hold(requestLock_);
    return ResultAnswers::Property(At(position), property, attribute, value);
}

HRESULT ResultDelivery::Item(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin)
{
    CriticalSectionLock hold(requestLock_);
    return ResultAnswers::Item(At(position), copy, origin);
}
