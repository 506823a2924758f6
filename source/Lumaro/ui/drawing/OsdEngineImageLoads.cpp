// The engine's image-load jobs: an image layer's slot picture decoded and drawn on the
// image-load worker, then handed to its slot under the engine lock. Layers queue and
// cancel these jobs while they hold the engine lock, so the worker takes the engine lock
// before the queue's: a job cancelled before it hands over never reaches its layer.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/ImageLayer.h"

HRESULT OsdEngine::QueueImageLoad(std::unique_ptr<ImageLoadJob> job)
{
    return imageLoadQueue_.Add(std::move(job));
}

void OsdEngine::CancelImageLoad(std::int64_t version)
{
    // While the engine goes its queues are stopped and may be gone already.
    if (!destroying_)
        CancelByKey(imageLoadQueue_, RequestKey::FromTicket(static_cast<std::uint64_t>(version)));
}

std::size_t OsdEngine::QueuedImageLoads() const
{
    return imageLoadQueue_.WaitingCount();
}

HRESULT OsdEngine::RunJob(ImageLoadJob& job, std::mutex& queueLock)
{
    LoadedPicture loaded = ImageLayer::DecodeAndDraw(job.placement, job.image.Get());
    const HRESULT result = loaded.result;
    CriticalSectionLock engineHold(engineLock_);
    std::lock_guard hold(queueLock);
    if (job.cancelled || !job.layer)
        return result;
    const HRESULT handed =
        job.layer->CompleteLoad(job.imageSlot, static_cast<std::int64_t>(job.key.Ticket()), std::move(loaded));
    if (handed == S_OK)
        imageLoadsArrived_ = true;
    return FAILED(result) ? result : handed;
}

HRESULT OsdEngine::LoadImageNow(ImageLoadJob* job)
{
    if (!job)
        return E_POINTER;
    std::mutex unqueued;
    return RunJob(*job, unqueued);
}
