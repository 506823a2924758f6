#pragma once
// One picture reference of an image layer: the name asked for, the version of the last
// request and of the last delivery, the picture a worker delivered and the one in use.
// Workers deliver under the reference's lock; the interface thread takes a delivery up
// when its version is the one requested.
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"

#include <cstdint>
#include <mutex>
#include <string>

struct ImageRef {
    // A worker's delivery: the picture waits with the request's version.
    void Deliver(IStream* picture, std::int64_t version);
    // A worker found nothing to deliver for a missing file.
    void Close();
    // E_UNEXPECTED for a closed reference. A delivered picture whose version is the
    // requested one is handed out (and no longer waits); otherwise none.
    HRESULT TakeDelivery(IStream** picture);
    bool IsClosed();

    std::wstring name;
    std::int64_t requestedVersion = 0;
    std::int64_t deliveredVersion = 0;
    ComPtr<IStream> pending;
    ComPtr<IStream> current;
    bool closed = false;
    std::mutex lock;
};
