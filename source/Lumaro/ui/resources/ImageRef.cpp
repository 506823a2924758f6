/*
 * Every method holds the reference's lock, so a picture and its version are stored and read as a
 * pair.
 */
#include "Lumaro/ui/resources/ImageRef.h"

void ImageRef::Deliver(IStream* picture, std::int64_t version)
{
    std::lock_guard guard(lock);
    pending = picture;
    deliveredVersion = version;
}

void ImageRef::Close()
{
    std::lock_guard guard(lock);
    closed = true;
}

bool ImageRef::IsClosed()
{
    std::lock_guard guard(lock);
    return closed;
}

HRESULT ImageRef::TakeDelivery(IStream** picture)
{
    std::lock_guard guard(lock);
    *picture = nullptr;
    if (closed)
        return E_UNEXPECTED;
    // A delivery with another version stays waiting, and the caller gets S_OK with null.
    if (pending && deliveredVersion == requestedVersion)
        *picture = pending.Detach();
    return S_OK;
}
