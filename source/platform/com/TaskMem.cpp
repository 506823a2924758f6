/*
 * Backs task memory with the C heap, so the three functions belong together.
 */
#include "platform/com/TaskMem.h"

#include <cstdlib>

void* CoTaskMemAlloc(std::size_t size)
{
    return std::malloc(size);
}

void* CoTaskMemRealloc(void* memory, std::size_t size)
{
    return std::realloc(memory, size);
}

void CoTaskMemFree(void* memory)
{
    std::free(memory);
}
