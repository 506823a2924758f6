#pragma once
// Sending a typed action to a remote service: its SOAP request is written and handed
// to the control point, which POSTs it to the service's control URL and completes the
// action from the answer. Transport and SOAP failures reach the action's sink later;
// what this returns is only whether the request could be written and handed over.
#include "platform/com/HResult.h"
#include "upnp/soap/UpnpAction.h"

#include <new>
#include <utility>

struct UpnpService;

// The caller keeps its own holder on the action and releases it afterwards.
HRESULT PostServiceAction(UpnpService* service, UpnpAction& action);

// A new action object with one holder for its creator; null when it cannot be made.
template <class Action, class... Extra>
Action* NewHeldAction(UpnpActionId id, UpnpServiceIndex service, Extra&&... extra)
{
    Action* action = new (std::nothrow) Action(nullptr, id, service, std::forward<Extra>(extra)...);
    if (action)
        action->AddHolder();
    return action;
}

// Releases the creator's holder when the operation ends.
struct HeldAction {
    UpnpAction* action;
    ~HeldAction()
    {
        if (action)
            action->ReleaseHolder();
    }
};
