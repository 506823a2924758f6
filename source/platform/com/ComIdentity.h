#pragma once
// COM identity: two interface pointers are the same object when both answer the same
// IUnknown. Two null pointers are the same; null and an object are not.
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

// The object's IUnknown, with a reference; empty for null.
inline ComPtr<IUnknown> ComIdentity(IUnknown* object)
{
    ComPtr<IUnknown> identity;
    if (object)
        object->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(identity.GetAddressOf()));
    return identity;
}

inline bool IsSameObject(IUnknown* first, IUnknown* second)
{
    return ComIdentity(first).Get() == ComIdentity(second).Get();
}
