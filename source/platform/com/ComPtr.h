#pragma once
// Smart pointer that holds one COM reference.
#include "platform/com/Unknown.h"

#include <cstddef>
#include <type_traits>
#include <utility>

template <class T>
class ComPtr {
public:
    using InterfaceType = T;

    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}

    // Takes a reference of its own (the caller keeps its reference).
    ComPtr(T* pointer) noexcept : pointer_(pointer) { InternalAddRef(); }

    ComPtr(const ComPtr& other) noexcept : pointer_(other.pointer_) { InternalAddRef(); }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) noexcept : pointer_(other.Get())
    {
        InternalAddRef();
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(ComPtr<U>&& other) noexcept : pointer_(other.Detach())
    {}

    ~ComPtr() { InternalRelease(); }

    ComPtr& operator=(const ComPtr& other) noexcept
    {
        ComPtr(other).Swap(*this);
        return *this;
    }

    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr& operator=(const ComPtr<U>& other) noexcept
    {
        ComPtr(other).Swap(*this);
        return *this;
    }

    ComPtr& operator=(T* pointer) noexcept
    {
        ComPtr(pointer).Swap(*this);
        return *this;
    }

    ComPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    T* Get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    T& operator*() const noexcept { return *pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // Address of the held pointer, without releasing it.
    T* const* GetAddressOf() const noexcept { return &pointer_; }
    T** GetAddressOf() noexcept { return &pointer_; }

    // Releases the held reference and gives the address to fill, for out parameters.
    T** ReleaseAndGetAddressOf() noexcept
    {
        InternalRelease();
        return &pointer_;
    }

    // Like ReleaseAndGetAddressOf, so &pointer serves as an out parameter.
    T** operator&() noexcept { return ReleaseAndGetAddressOf(); }

    // Takes over a reference the caller owns.
    void Attach(T* pointer) noexcept
    {
        InternalRelease();
        pointer_ = pointer;
    }

    // Hands the reference to the caller.
    T* Detach() noexcept { return std::exchange(pointer_, nullptr); }

    void Reset() noexcept { InternalRelease(); }

    void Swap(ComPtr& other) noexcept { std::swap(pointer_, other.pointer_); }

    // Gives the caller a new reference through an out parameter.
    HRESULT CopyTo(T** target) const noexcept
    {
        if (!target)
            return E_POINTER;
        InternalAddRef();
        *target = pointer_;
        return S_OK;
    }

    HRESULT CopyTo(REFIID riid, void** target) const noexcept
    {
        if (!target)
            return E_POINTER;
        *target = nullptr;
        if (!pointer_)
            return E_NOINTERFACE;
        return pointer_->QueryInterface(riid, target);
    }

    // QueryInterface for U.
    template <class U>
    HRESULT As(ComPtr<U>* target) const noexcept
    {
        if (!target)
            return E_POINTER;
        target->Reset();
        if (!pointer_)
            return E_NOINTERFACE;
        return pointer_->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(target->GetAddressOf()));
    }

    // QueryInterface for U into an out parameter (&otherPointer).
    template <class U>
    HRESULT As(U** target) const noexcept
    {
        if (!target)
            return E_POINTER;
        *target = nullptr;
        if (!pointer_)
            return E_NOINTERFACE;
        return pointer_->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(target));
    }

private:
    void InternalAddRef() const noexcept
    {
        if (pointer_)
            pointer_->AddRef();
    }

    void InternalRelease() noexcept
    {
        if (T* pointer = std::exchange(pointer_, nullptr))
            pointer->Release();
    }

    T* pointer_ = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) noexcept
{
    return a.Get() == b.Get();
}

template <class T>
bool operator==(const ComPtr<T>& a, std::nullptr_t) noexcept
{
    return a.Get() == nullptr;
}
