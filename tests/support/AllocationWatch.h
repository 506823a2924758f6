#pragma once
// Watches the allocations of the process while it lives and tells the largest one.
// Only AddressSanitizer builds can watch (through its allocation hooks); elsewhere
// Available() is false. Header-only, so that tests of any layer can use it.
#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace test_support {

class AllocationWatch {
public:
    AllocationWatch()
    {
        LargestSeen() = 0;
        Watching() = Available();
    }
    ~AllocationWatch() { Watching() = false; }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static bool Available()
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(Record, IgnoreFree) != 0;
        return installed;
#else
        return false;
#endif
    }
    std::size_t Largest() const
    {
        return LargestSeen().load();
    }

private:
    static std::atomic<bool>& Watching()
    {
        static std::atomic<bool> watching{false};
        return watching;
    }
    static std::atomic<std::size_t>& LargestSeen()
    {
        static std::atomic<std::size_t> largest{0};
        return largest;
    }
    static void Record(const volatile void*, std::size_t size)
    {
        if (!Watching().load(std::memory_order_relaxed))
            return;
        std::size_t seen = LargestSeen().load(std::memory_order_relaxed);
        while (size > seen && !LargestSeen().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    static void IgnoreFree(const volatile void*)
    {}
};

} // namespace test_support
