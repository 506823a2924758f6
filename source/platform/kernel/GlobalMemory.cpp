/*
 * Hands out malloc blocks whose handle is the address of a size header, with the caller's bytes
 * right behind it. GlobalLock steps over that header, so the handle and the locked pointer differ,
 * and GlobalSize and GlobalFree must be given the handle.
 */
#include "platform/kernel/GlobalMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// What a handle points at: the size, then the bytes, aligned as malloc aligns.
struct alignas(std::max_align_t) GlobalBlock {
    std::size_t size;
};

GlobalBlock* BlockOf(HGLOBAL handle)
{
    return static_cast<GlobalBlock*>(handle);
}

}

HGLOBAL GlobalAlloc(UINT flags, std::size_t size)
{
    // Adding the header must not wrap around, or malloc would return a block far smaller than the
    // size recorded in it.
    if (size > static_cast<std::size_t>(-1) - sizeof(GlobalBlock))
        return nullptr;
    void* memory = std::malloc(sizeof(GlobalBlock) + size);
    if (memory == nullptr)
        return nullptr;
    auto* block = new (memory) GlobalBlock{size};
    if ((flags & GMEM_ZEROINIT) != 0)
        std::memset(block + 1, 0, size);
    return block;
}

HGLOBAL GlobalAllocCopy(const void* bytes, std::size_t size, std::size_t trailingZeros)
{
    // The same guard for the sum of both parts, which GlobalAlloc sees only after the addition.
    if (trailingZeros > static_cast<std::size_t>(-1) - size)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size + trailingZeros);
    if (block == nullptr)
        return nullptr;
    auto* place = static_cast<unsigned char*>(GlobalLock(block));
    // Skipped for an empty copy, because memcpy may not be given a null source even for zero
    // bytes.
    if (size != 0)
        std::memcpy(place, bytes, size);
    std::memset(place + size, 0, trailingZeros);
    return block;
}

void* GlobalLock(HGLOBAL block)
{
    return block != nullptr ? static_cast<void*>(BlockOf(block) + 1) : nullptr;
}

BOOL GlobalUnlock(HGLOBAL)
{
    return TRUE;
}

std::size_t GlobalSize(HGLOBAL block)
{
    return block != nullptr ? BlockOf(block)->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    std::free(block);
    return nullptr;
}
