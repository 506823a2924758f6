/*
 * Deep-copies a media attribute, reporting a failed allocation as an HRESULT with the caller's
 * pointer emptied.
 */
#include "medialib/didl/MediaAttribute.h"

#include <new>

HRESULT MediaAttribute::Clone(std::unique_ptr<MediaAttribute>* copy) const
{
    try {
        *copy = std::make_unique<MediaAttribute>(*this);
        return S_OK;
    } catch (const std::bad_alloc&) {
        copy->reset();
        return E_OUTOFMEMORY;
    }
}
