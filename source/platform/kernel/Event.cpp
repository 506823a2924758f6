/*
 * Serves unnamed events from an object inside the process and named ones from a shared segment.
 * The name decides: when PosixNameOf yields an empty POSIX name the event is local, otherwise
 * HandleForNamedObject receives a type test and a function that opens the segment. SetEvent and
 * ResetEvent work through the common base EventObject, so they need not know which kind a handle
 * has.
 */
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LocalEvent.h"
#include "platform/kernel/NamedObjectRegistry.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/SharedEvent.h"

namespace {

bool IsSharedEvent(const KernelObject& object)
{
    return dynamic_cast<const SharedEvent*>(&object) != nullptr;
}

OpenedObject OpenSharedEvent(const SegmentRequest& request)
{
    bool existed = false;
    std::shared_ptr<SharedSegment> segment = SharedSegment::Open(request, &existed);
    if (!segment)
        return {};
    // An existing name may belong to another kind of object, such as a mapping, so the kind is
    // checked before the data is treated as event state.
    if (segment->Kind() != ObjectKind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    return {std::make_shared<SharedEvent>(std::move(segment)), existed};
}

SegmentRequest EventRequest(const std::string& posixName)
{
    SegmentRequest request;
    request.posixName = posixName;
    request.kind = ObjectKind::Event;
    request.dataSize = sizeof(SharedEventState);
    request.mapData = true;
    return request;
}

}

HANDLE CreateEventW(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, const wchar_t* name)
{
    std::string posixName;
    if (!PosixNameOf(name, posixName))
        return nullptr;
    if (posixName.empty()) {
        // A BOOL is true for any non-zero value, hence the comparison with FALSE rather than with
        // TRUE.
        std::shared_ptr<LocalEvent> event = LocalEvent::Create(manualReset != FALSE, initialState != FALSE);
        if (!event)
            return nullptr;
        // Success clears the last error too, so a value left by an earlier call is not taken for
        // this one's result.
        SetLastError(ERROR_SUCCESS);
        return InsertHandle(std::move(event));
    }
    return HandleForNamedObject(posixName, IsSharedEvent, [&] {
        SegmentRequest request = EventRequest(posixName);
        request.access = AccessFromAttributes(attributes);
        request.initialise = [manualReset, initialState](void* data) {
            SharedEvent::Initialise(data, manualReset != FALSE, initialState != FALSE);
        };
        return OpenSharedEvent(request);
    });
}

HANDLE OpenEventW(DWORD, BOOL, const wchar_t* name)
{
    std::string posixName;
    if (!PosixNameOf(name, posixName))
        return nullptr;
    if (posixName.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE handle = HandleForNamedObject(posixName, IsSharedEvent, [&] {
        SegmentRequest request = EventRequest(posixName);
        // Opening must fail when the name does not exist, so the request forbids creation and
        // carries no initialiser.
        request.mayCreate = false;
        return OpenSharedEvent(request);
    });
    // Cleared on success alone; after a failure the last error still holds the reason.
    if (handle != nullptr)
        SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL SetEvent(HANDLE event)
{
    const std::shared_ptr<EventObject> object = FindHandleOf<EventObject>(event);
    return object && object->Set() ? TRUE : FALSE;
}

BOOL ResetEvent(HANDLE event)
{
    const std::shared_ptr<EventObject> object = FindHandleOf<EventObject>(event);
    return object && object->Reset() ? TRUE : FALSE;
}
