#pragma once
// A process-wide object that is never destroyed, so handles closed during
// static destruction, or by threads still running at exit, find it intact.
#include <new>
#include <utility>

template <typename T>
class Immortal {
public:
    template <typename... Args>
    explicit Immortal(Args&&... args)
    {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& operator*() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T* operator->() { return &**this; }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};
