/*
 * Finds the C++ wrapper behind a COM object by asking it for the family's private interface.
 */
#include "medialib/scripting/DBWrapper.h"

#include "platform/com/ComPtr.h"

DBWrapper* FindDBWrapper(IUnknown* object)
{
    ComPtr<IDBInner> inner;
    DBWrapper* wrapper = nullptr;
    if (!object || FAILED(object->QueryInterface(IDBInner::Iid, reinterpret_cast<void**>(&inner))) || !inner
        || FAILED(inner->GetWrapper(&wrapper)))
        return nullptr;
    // inner is released on return, so the result stays valid only as long as the caller keeps its
    // own reference to object.
    return wrapper;
}
