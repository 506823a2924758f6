/*
 * Runs a poll loop on one thread and lets other threads interrupt it through an eventfd. Stop,
 * Pause, Resume and AddLink change the shared state first and signal afterwards, so the loop finds
 * the change once the poll returns. Links are copied under the lock and called outside it, so a
 * handler may add links without a deadlock. The stop flag is never cleared: a later Run makes no
 * pass and only calls OnChainStop.
 */
#include "platform/microstack/EventChain.h"

#include "platform/kernel/LocalEvent.h"

#include <cerrno>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

void DrainEvent(int descriptor)
{
    // The descriptor is non-blocking: a read resets the counter, and the next one fails with
    // EAGAIN and ends the loop.
    std::uint64_t count = 0;
    while (read(descriptor, &count, sizeof(count)) > 0) {
    }
}

} // namespace

EventChain::EventChain(Clock& clock) : clock_(clock), wakeEvent_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    wakerCookie_ = clock_.AddWaker([this] { Wake(); });
}

EventChain::~EventChain()
{
    // The waker captures this object, so it is removed before anything is torn down.
    clock_.RemoveWaker(wakerCookie_);
    std::vector<std::shared_ptr<ChainLink>> links;
    {
        std::lock_guard hold(linksLock_);
        links.swap(links_);
    }
    for (const auto& link : links)
        link->Destroy();
}

void EventChain::AddLink(std::shared_ptr<ChainLink> link)
{
    {
        std::lock_guard hold(linksLock_);
        links_.push_back(std::move(link));
    }
    Wake();
}

std::vector<std::shared_ptr<ChainLink>> EventChain::LinksNow()
{
    std::lock_guard hold(linksLock_);
    return links_;
}

bool EventChain::HasLinksBeyond(std::size_t count)
{
    std::lock_guard hold(linksLock_);
    return links_.size() > count;
}

void EventChain::Run()
{
    thread_ = std::this_thread::get_id();
    running_ = true;
    while (!stopping_) {
        if (paused_)
            Idle();
        else
            RunPass();
    }
    for (const auto& link : LinksNow())
        link->OnChainStop();
    running_ = false;
    thread_ = std::thread::id();
}

void EventChain::RunPass()
{
    // The copy keeps the links alive through the pass and gives PostSelect the same links that
    // PreSelect saw.
    const auto links = LinksNow();
    PollSet sets;
    int block = -1;
    for (const auto& link : links)
        link->PreSelect(sets, block);
    sets.AddRead(wakeEvent_.Get());
    int result = poll(sets.Entries().data(), sets.Entries().size(), stopping_ ? 0 : block);
    if (result < 0 && errno == EINTR)
        result = 0;
    if (sets.IsReadable(wakeEvent_.Get())) {
        DrainEvent(wakeEvent_.Get());
        // A wake drained here may announce work of a link that joined after this pass
        // took its links; the next pass, which holds it, must not block.
        if (HasLinksBeyond(links.size()))
            Wake();
    }
    for (const auto& link : links)
        link->PostSelect(result, sets);
}

void EventChain::Idle()
{
    pollfd entry{wakeEvent_.Get(), POLLIN, 0};
    if (poll(&entry, 1, PausedLookMilliseconds) > 0)
        DrainEvent(wakeEvent_.Get());
}

void EventChain::Stop()
{
    stopping_ = true;
    Wake();
}

void EventChain::Wake()
{
    SignalDescriptor(wakeEvent_.Get());
}

void EventChain::Pause()
{
    paused_ = true;
    Wake();
}

void EventChain::Resume()
{
    paused_ = false;
    Wake();
}

bool EventChain::IsChainThread() const
{
    // Outside Run the stored id is the default one, which matches no running thread, so the answer
    // is false.
    return thread_.load() == std::this_thread::get_id();
}
