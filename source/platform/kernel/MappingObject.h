#pragma once
// A file mapping: shared memory (the data of a shared segment) or a file.
#include "platform/com/UniqueFd.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/SharedSegment.h"

#include <cstdint>
#include <memory>

class MappingObject : public KernelObject {
public:
    // Shared memory: the segment's data.
    MappingObject(std::shared_ptr<SharedSegment> memory, bool writable);
    // A file; segment (may be null) holds the name while the mapping lives.
    MappingObject(std::shared_ptr<SharedSegment> segment, UniqueFd file, std::uint64_t size, bool writable);

    // Null with the last error set on failure.
    void* MapView(bool write, std::uint64_t offset, std::size_t bytes, std::size_t* length);

private:
    std::shared_ptr<SharedSegment> segment_;
    UniqueFd file_;
    int descriptor_;
    std::uint64_t dataOffset_;
    std::uint64_t size_;
    bool writable_;
};
