/*
 * Wraps an owned descriptor in a kernel object and enters it in the handle table, where a wait
 * reaches it through WaitDescriptor. TryAcquire stays the base class's, which always succeeds, so
 * several waiters can see the same readiness.
 */
#include "platform/kernel/DescriptorHandle.h"

#include "platform/kernel/HandleTable.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/LastError.h"

namespace {

class DescriptorObject : public KernelObject {
public:
    explicit DescriptorObject(UniqueFd descriptor) : descriptor_(std::move(descriptor)) {}
    int WaitDescriptor() const override { return descriptor_.Get(); }

private:
    UniqueFd descriptor_;
};

}

HANDLE CreateDescriptorHandle(UniqueFd descriptor)
{
    if (!descriptor) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return InsertHandle(std::make_shared<DescriptorObject>(std::move(descriptor)));
}

int GetHandleDescriptor(HANDLE handle)
{
    // The number returned is only borrowed: it stays open while the object lives, so the caller
    // must keep a handle open while using it.
    const std::shared_ptr<DescriptorObject> object = FindHandleOf<DescriptorObject>(handle);
    return object ? object->WaitDescriptor() : -1;
}
