#pragma once
// Base for implementing COM objects: an atomic reference count and QueryInterface over
// a fixed list of interfaces.
//
//   class Player : public ComObject<IPlayer, IStreamSink> { ... };
//   ComPtr<Player> player = MakeComObject<Player>(arguments);
//
// The count starts at 0; MakeComObject takes the first reference, and the object
// deletes itself when the last reference goes. QueryInterface answers IUnknown (always
// the same pointer, through the first listed interface, so objects compare by their
// IUnknown), each listed interface, and the interfaces each one derives from: IDispatch
// for every interface derived from it, and the chain an interface names with
// `using Base = Parent;`; IDispatchMemberInfo of a DispatchImpl. Aggregation is not
// supported.
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

namespace ComObjectDetail {
template <class I, class = void>
struct DeclaredBase {
    using Type = void;
};

template <class I>
struct DeclaredBase<I, std::void_t<typename I::Base>> {
    using Type = typename I::Base;
};

// The pointer for riid if I or one of its parent interfaces is riid, else null.
template <class I>
void* FindInterface(I* pointer, REFIID riid)
{
    if (riid == I::Iid)
        return pointer;
    using Parent = typename DeclaredBase<I>::Type;
    if constexpr (!std::is_void_v<Parent> && !std::is_same_v<Parent, IUnknown>) {
        static_assert(std::is_base_of_v<Parent, I>, "an interface's Base must be its parent");
        if (void* found = FindInterface<Parent>(static_cast<Parent*>(pointer), riid))
            return found;
    }
    if constexpr (std::is_base_of_v<IDispatch, I> && !std::is_same_v<I, IDispatch>) {
        if (riid == IDispatch::Iid)
            return static_cast<IDispatch*>(pointer);
    }
    if constexpr (std::is_base_of_v<DispatchMemberInfoSource, I>) {
        if (riid == IDispatchMemberInfo::Iid)
            return pointer->MemberInfoFace();
    }
    return nullptr;
}

template <class First, class...>
struct FirstOf {
    using Type = First;
};
}

template <class... Interfaces>
class ComObject : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "a COM object implements at least one interface");
    static_assert((std::is_base_of_v<IUnknown, Interfaces> && ...), "every interface derives from IUnknown");

public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        void* found = nullptr;
        if (riid == IUnknown::Iid)
            found = Identity();
        else
            ((found = ComObjectDetail::FindInterface<Interfaces>(static_cast<Interfaces*>(this), riid)) || ...);
        if (!found)
            return E_NOINTERFACE;
        AddRef();
        *object = found;
        return S_OK;
    }

    ULONG AddRef() override { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

    // Adds a reference unless the count already reached zero: for a caller that reaches
    // the object through a raw pointer (a window's data) while another thread may be
    // releasing its last reference. An object being destroyed is never brought back.
    bool AddRefIfAlive()
    {
        ULONG count = refCount_.load(std::memory_order_relaxed);
        while (count != 0) {
            if (refCount_.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    ULONG Release() override
    {
        ULONG remaining = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    // The object's identity: the IUnknown that QueryInterface answers.
    IUnknown* Identity()
    {
        using First = typename ComObjectDetail::FirstOf<Interfaces...>::Type;
        return static_cast<IUnknown*>(static_cast<First*>(this));
    }

private:
    std::atomic<ULONG> refCount_{0};
};

// A reference to the object, or an empty pointer when its last reference is already gone.
// Only for objects counted by ComObject: a class that keeps its own count (overriding
// AddRef and Release) must refuse a dying object its own way.
template <class T>
ComPtr<T> ReferenceIfAlive(T* object)
{
    ComPtr<T> kept;
    if (object && object->AddRefIfAlive())
        kept.Attach(object);
    return kept;
}

// Creates a T with its first reference; an empty pointer when memory runs out.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args)
{
    return ComPtr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}
