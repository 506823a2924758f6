#pragma once
// A root device reference held by a request while it waits for its answer: released
// by the answer's last call, or when the web client drops the request unanswered. It
// keeps the control point alive, so the release always has somewhere to go.
#include "upnp/control/UpnpControlPoint.h"

#include <memory>
#include <utility>

class DeviceReferenceHold {
public:
    DeviceReferenceHold(std::shared_ptr<UpnpControlPoint> owner, UpnpDevice* root)
            : owner_(std::move(owner)),
              root_(root)
    {
        owner_->AddRootReference(root_);
    }
    ~DeviceReferenceHold() { Release(); }
    DeviceReferenceHold(const DeviceReferenceHold&) = delete;
    DeviceReferenceHold& operator=(const DeviceReferenceHold&) = delete;

    void Release()
    {
        if (root_)
            owner_->ReleaseRootReference(std::exchange(root_, nullptr));
    }

private:
    std::shared_ptr<UpnpControlPoint> owner_;
    UpnpDevice* root_;
};
