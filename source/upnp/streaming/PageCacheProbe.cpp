/*
 * Maps the file once and reads residency from the one byte per page that mincore fills in; without
 * a mapping every answer is false. The page vector is reused between calls, so a probe serves one
 * thread at a time.
 */
#include "upnp/streaming/PageCacheProbe.h"

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

PageCacheProbe::PageCacheProbe(int file, std::uint64_t size)
        : pageBytes_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)))
{
    if (size == 0 || size > SIZE_MAX)
        return;
    void* mapped = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, file, 0);
    if (mapped == MAP_FAILED)
        return;
    mapping_ = mapped;
    mappedBytes_ = static_cast<std::size_t>(size);
}

PageCacheProbe::~PageCacheProbe()
{
    if (mapping_)
        munmap(mapping_, mappedBytes_);
}

bool PageCacheProbe::IsCached(std::uint64_t position, std::size_t length)
{
    if (!mapping_ || length == 0 || position >= mappedBytes_ || length > mappedBytes_ - position)
        return false;
    // mincore wants a page-aligned start. With 4096-byte pages, 4000 bytes from 5000 become a span
    // of 4904 from 4096, which is two pages.
    const std::size_t start = static_cast<std::size_t>(position) - static_cast<std::size_t>(position) % pageBytes_;
    const std::size_t span = static_cast<std::size_t>(position) + length - start;
    pages_.resize((span + pageBytes_ - 1) / pageBytes_);
    return mincore(static_cast<char*>(mapping_) + start, span, pages_.data()) == 0
        && std::all_of(pages_.begin(), pages_.end(), [](unsigned char resident) { return (resident & 1) != 0; });
}
