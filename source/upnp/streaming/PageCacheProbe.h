#pragma once
// Tells whether a range of an open file is in the page cache, without reading it: the
// file is mapped once, never touched, and each question asks mincore(2) about the
// range's pages. One mapping for the life of the probe, rather than one per question,
// keeps the process's address-space lock and the other threads' TLBs out of every
// block. A range past the mapped size, or any failure, counts as not cached.
#include <cstddef>
#include <cstdint>
#include <vector>

class PageCacheProbe {
public:
    // size: the bytes of the file to map (its size when it was opened).
    PageCacheProbe(int file, std::uint64_t size);
    ~PageCacheProbe();
    PageCacheProbe(const PageCacheProbe&) = delete;
    PageCacheProbe& operator=(const PageCacheProbe&) = delete;

    bool IsCached(std::uint64_t position, std::size_t length);

private:
    void* mapping_ = nullptr;
    std::size_t mappedBytes_ = 0;
    std::size_t pageBytes_;
    std::vector<unsigned char> pages_;
};
