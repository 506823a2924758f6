#pragma once
// The page engine's background queues besides printing (PrintQueue.h): creating pages,
// caching thumbnails and web images, and loading images into control bitmaps. Each is
// a JobQueue of its own record, run by the engine's handler for that kind; a handler
// that publishes a result checks its job's `cancelled` flag under the queue lock first.
//
// Image requests carry a key, the engine's 64-bit ticket as two 32-bit words: a
// control whose request is replaced, or whose layer goes, cancels by that key.
#include "Lumaro/library/JobQueue.h"
#include "Lumaro/ui/drawing/ControlRasterizer.h"
#include "common/http/HttpCallbacks.h"
#include "idl/LumaroPropertyBag.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"

#include <atomic>
#include <cstdint>
#include <string>

class ImageLayer;
struct ImageRef;

struct RequestKey {
    std::uint32_t low = 0;
    std::uint32_t high = 0;

    static RequestKey FromTicket(std::uint64_t ticket)
    {
        return {static_cast<std::uint32_t>(ticket), static_cast<std::uint32_t>(ticket >> 32)};
    }
    std::uint64_t Ticket() const { return low | (std::uint64_t{high} << 32); }
    friend bool operator==(const RequestKey&, const RequestKey&) = default;
};

// A page's creation; its cancelled flag stops the downloads made for it.
struct PageCreateJob final : CancelCheck {
    BOOL ShouldStop() override { return cancelled ? TRUE : FALSE; }

    std::wstring pageName;
    // A parameter that could not be copied holds VT_ERROR with the copy's error.
    Variant param1;
    Variant param2;
    ComPtr<ILumaroPropertyBag> propertyBag;
    std::atomic<bool> cancelled{false};
    VARIANT_BOOL startSequence = VARIANT_FALSE;
};

// A job for the page with copies of both parameters and a reference to the bag.
std::unique_ptr<PageCreateJob> MakePageCreateJob(std::wstring pageName, const VARIANT& param1, const VARIANT& param2,
                                                 ILumaroPropertyBag* propertyBag, VARIANT_BOOL startSequence);

// A picture download; its cancelled flag stops the download.
struct ThumbnailJob final : CancelCheck {
    BOOL ShouldStop() override { return cancelled ? TRUE : FALSE; }

    std::wstring url;
    RequestKey key;
    // Where the picture goes; both null for a request that only fills the cache.
    ImageLayer* layer = nullptr;
    ImageRef* imageRef = nullptr;
    std::atomic<bool> cancelled{false};
    bool storeInCache = false;
};

struct ImageLoadJob {
    // The slot's version the picture is drawn for.
    RequestKey key;
    // The layer and slot that take the picture, and how it is drawn.
    ImageLayer* layer = nullptr;
    LONG imageSlot = 0;
    SlotPicturePlacement placement;
    ComPtr<IStream> image;
    std::atomic<bool> cancelled{false};
};

using PageCreateQueue = JobQueue<PageCreateJob>;
using ThumbnailQueue = JobQueue<ThumbnailJob>;
using ImageLoadQueue = JobQueue<ImageLoadJob>;

// Removes every queued request with the key and cancels the running one when it has
// it; true when any matched.
template <class Job>
bool CancelByKey(JobQueue<Job>& queue, RequestKey key)
{
    return queue.CancelWhere([key](const Job& job) { return job.key == key; });
}
