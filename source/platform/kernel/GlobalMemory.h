#pragma once
// Memory blocks handed between objects by handle, as data objects hand their data: a
// block knows its size, and its memory is reached through GlobalLock.
#include "platform/com/HResult.h"

#include <cstddef>

using HGLOBAL = void*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// A block of the size (zeroed with GMEM_ZEROINIT); null when there is no memory.
HGLOBAL GlobalAlloc(UINT flags, std::size_t size);
// A block holding a copy of the bytes followed by trailing zero bytes (a text's NUL);
// null when there is no memory.
HGLOBAL GlobalAllocCopy(const void* bytes, std::size_t size, std::size_t trailingZeros = 0);
// The block's memory; null for a null handle.
void* GlobalLock(HGLOBAL block);
// Always TRUE: blocks never move.
BOOL GlobalUnlock(HGLOBAL block);
// The size the block was made with; 0 for a null handle.
std::size_t GlobalSize(HGLOBAL block);
// Frees the block; null, or the handle when it was null.
HGLOBAL GlobalFree(HGLOBAL block);
