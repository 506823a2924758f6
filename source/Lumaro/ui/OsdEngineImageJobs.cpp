// The engine's picture jobs. Image-load jobs: an image layer's slot picture decoded and
// drawn on the image-load worker, then handed to its slot under the engine lock. Layers
// queue and cancel these jobs while they hold the engine lock, so the worker takes the
// engine lock before the queue's: a job cancelled before it hands over never reaches its
// layer. Thumbnail jobs: the picture requests of image layers, filled from the decoded
// image cache, the image cache database, a file or a download.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/ImageLayer.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/resources/DecodedImageCache.h"
#include "Lumaro/ui/resources/FolderResourceResolver.h"
#include "Lumaro/ui/resources/ImageLoader.h"
#include "Lumaro/ui/resources/ImageRef.h"
#include "Lumaro/ui/resources/ReadFileToMemoryStream.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "idl/ControlInterfaces.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/MemoryStream.h"
#include "platform/fs/WidePath.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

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

HRESULT OsdEngine::RequestImage(ImageRef& reference, const std::wstring& name, bool useCache, bool asynchronous,
                                IStream* picture, bool* delivered)
{
    if (delivered)
        *delivered = false;
    {
        std::lock_guard guard(reference.lock);
        reference.closed = false;
        if (picture) {
            reference.requestedVersion = Frame().NextLoadVersion();
            reference.current = picture;
            return S_OK;
        }
    }
    // A queue's lock comes before the reference's: the old request is cancelled first.
    std::int64_t previous = 0;
    {
        std::lock_guard guard(reference.lock);
        previous = reference.requestedVersion;
    }
    if (previous != 0)
        CancelByKey(thumbnailQueue_, RequestKey::FromTicket(static_cast<std::uint64_t>(previous)));
    std::int64_t requested = 0;
    {
        std::lock_guard guard(reference.lock);
        reference.pending = nullptr;
        reference.current = nullptr;
        reference.requestedVersion = requested = Frame().NextLoadVersion();
        reference.name = name;
    }
    if (name.empty())
        return S_OK;

    if (useCache) {
        if (ComPtr<IStream> cached = Resources().DecodedImages().Find(name)) {
            std::lock_guard guard(reference.lock);
            reference.current = std::move(cached);
            if (delivered)
                *delivered = true;
            return S_OK;
        }
    }

    std::wstring resourceName, resourceFolder;
    const bool isResource = ParseResourceUrl(name, resourceName, resourceFolder);
    bool isFile = false;
    if (!asynchronous && !HasHttpScheme(name) && !isResource) {
        std::filesystem::path file;
        if (const HRESULT hr = PathFromWide(name, &file); FAILED(hr)) {
            GetTraceLog().Error1(hr, L"Failed to open picture", name.c_str());
            return hr;
        }
        std::error_code error;
        isFile = std::filesystem::exists(file, error);
    }
    if (!asynchronous && !HasHttpScheme(name) && (isResource || isFile)) {
        ComPtr<IStream> read;
        const HRESULT hr = isResource
            ? Resources().LoadImageFromLibrary(resourceFolder, resourceName, ImageLoader::kPictureResource, &read)
            : ReadFileToMemoryStream(name, &read);
        if (FAILED(hr))
            return hr;
        std::lock_guard guard(reference.lock);
        reference.current = std::move(read);
        return S_OK;
    }

    auto job = std::make_unique<ThumbnailJob>();
    job->url = name;
    job->key = RequestKey::FromTicket(static_cast<std::uint64_t>(requested));
    job->imageRef = &reference;
    job->storeInCache = useCache;
    if (HRESULT hr = thumbnailQueue_.Add(std::move(job)); FAILED(hr))
        return hr;
    if (!asynchronous) {
        for (int check = 0; check < 2; ++check) {
            if (check > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ComPtr<IStream> arrived;
            if (SUCCEEDED(reference.TakeDelivery(&arrived)) && arrived) {
                std::lock_guard guard(reference.lock);
                reference.current = std::move(arrived);
                return S_OK;
            }
        }
    }
    return S_OK;
}

HRESULT OsdEngine::RefreshImage(ImageRef& reference)
{
    ComPtr<IStream> arrived;
    const HRESULT hr = reference.TakeDelivery(&arrived);
    if (FAILED(hr) || !arrived)
        return hr;
    return RequestImage(reference, reference.name, false, false, arrived.Get(), nullptr);
}

HRESULT OsdEngine::RunJob(ThumbnailJob& job, std::mutex& queueLock)
{
    // Cancelling the job stops its download.
    PageDownloader downloader(*this, nullptr, &job);
    const PictureSourceState state = Resources().DecodedImages().SourceState(job.url);

    ComPtr<IStream> result;
    if (ImageCache* database = ImageCache::ForCurrentThread()) {
        std::int64_t storedTime = 0;
        DWORD storedSize = 0;
        ComPtr<IStream> stored;
        database->Get(job.url, state.online, state.time, state.size, &storedTime, &storedSize, &stored);
        if (stored)
            Resources().DecodedImages().CacheImage(job.url, stored.Get(), state.online, storedTime, storedSize, false,
                                                   &result);
    }

    if (!result) {
        ComPtr<IStream> data;
        if (HasHttpScheme(job.url)) {
            // The downloader fetches a page's pictures only from trusted hosts, and
            // follows redirects only to them.
            ComPtr<IStream> body;
            if (SUCCEEDED(downloader.Request(job.url.c_str(), false, &body)) && body)
                MemoryStream::CreateFromStream(body.Get(), &data);
        } else if (!state.missing) {
            ReadFileToMemoryStream(job.url, &data);
        }
        if (data && job.storeInCache) {
            std::unique_lock hold(queueLock);
            if (job.cancelled)
                return S_OK;
            hold.unlock();
            Resources().DecodedImages().CacheImage(job.url, data.Get(), state.online, state.time, state.size, true,
                                                   &result);
        } else {
            result = std::move(data);
        }
    }

    ImageRef* target = job.imageRef;
    if (!target)
        return S_OK;
    std::lock_guard hold(queueLock);
    if (job.cancelled)
        return S_OK;
    if (result) {
        target->Deliver(result.Get(), static_cast<std::int64_t>(job.key.low | (std::uint64_t{job.key.high} << 32)));
    } else if (!HasHttpScheme(job.url) && !IsNetworkUrl(job.url)) {
        // A missing file, or one that is no picture: nothing will come.
        target->Close();
    }
    return S_OK;
}
