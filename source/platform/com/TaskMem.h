#pragma once
// Task memory: the allocator for memory handed across interfaces (out strings, arrays).
#include <cstddef>

void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* memory, std::size_t size);
void CoTaskMemFree(void* memory);
